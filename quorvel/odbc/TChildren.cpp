#include <quorvel/odbc/TChildren.h>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/THbase.h>

namespace quorvel {

void TChildren::Add(THbase* child) {
  Trace("TChildren.Add");
  list_.push_front(child);
}

void TChildren::Remove(THbase* child) {
  Trace("TChildren.Remove");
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
  list_.clear();
}

bool TChildren::TerminateAll() {
  Trace("TChildren.TerminateAll");
  while (!list_.empty()) {
    THbase* child = list_.front();
    child->Terminate();
    // A child that stayed at the head would be terminated for ever.
    if (!list_.empty() && list_.front() == child) list_.pop_front();
  }
  return true;
}

int TChildren::Count() const {
  int n = 0;
  for (auto* c : list_) {
    (void)c;
    ++n;
  }
  return n;
}

bool TChildren::Contains(const THbase* child) const {
  for (auto* c : list_)
    if (c == child) return true;
  return false;
}

}  // namespace quorvel
