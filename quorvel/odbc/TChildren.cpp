#include <quorvel/odbc/TChildren.h>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/THbase.h>

namespace quorvel {

void TChildren::Add(THbase* child) {
  Trace("TChildren.Add");
  std::lock_guard lock(mutex_);
  list_.push_front(child);
}

void TChildren::Remove(THbase* child) {
  Trace("TChildren.Remove");
  std::lock_guard lock(mutex_);
  auto before = list_.before_begin();
  for (auto it = list_.begin(); it != list_.end(); before = it, ++it) {
    if (*it == child) {
      list_.erase_after(before);
      return;
    }
  }
}

void TChildren::Clear() {
  Trace("TChildren.Clear");
  std::lock_guard lock(mutex_);
  list_.clear();
}

bool TChildren::TerminateAll() {
  Trace("TChildren.TerminateAll");
  // The lock is not held while a child terminates: its Terminate removes it from the list.
  for (THbase* child = First(); child; child = First()) {
    child->Terminate();
    // A child that stayed at the head would be terminated for ever.
    std::lock_guard lock(mutex_);
    if (!list_.empty() && list_.front() == child) list_.pop_front();
  }
  return true;
}

bool TChildren::Empty() const {
  std::lock_guard lock(mutex_);
  return list_.empty();
}

THbase* TChildren::First() const {
  std::lock_guard lock(mutex_);
  return list_.empty() ? nullptr : list_.front();
}

int TChildren::Count() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (auto* c : list_) {
    (void)c;
    ++n;
  }
  return n;
}

bool TChildren::Contains(const THbase* child) const {
  std::lock_guard lock(mutex_);
  for (auto* c : list_)
    if (c == child) return true;
  return false;
}

}  // namespace quorvel
