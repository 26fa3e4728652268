#pragma once
// The living children of a handle object, newest first. Never owns the children. Guarded:
// the environment's list is shared by the connections of every thread.
#include <forward_list>
#include <mutex>

namespace quorvel {

class THbase;

class TChildren {
 public:
  TChildren() = default;
  ~TChildren() { Clear(); }
  TChildren(const TChildren&) = delete;
  TChildren& operator=(const TChildren&) = delete;

  // Pushes `child` at the head.
  void Add(THbase* child);
  // Unlinks the first node that holds this very object; nothing if none does.
  void Remove(THbase* child);
  // Forgets every child; the children are not touched.
  void Clear();
  // Terminates the children newest first until the list is empty. A child's Terminate
  // removes it from the list; one that does not is unlinked here, so the loop always ends.
  bool TerminateAll();

  bool Empty() const;
  int Count() const;
  bool Contains(const THbase* child) const;
  THbase* First() const;

 private:
  mutable std::mutex mutex_;
  std::forward_list<THbase*> list_;
};

}  // namespace quorvel
