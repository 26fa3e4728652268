// The ring of record buffers and moving through the records.
//
// buffers_[0 .. recordCount_-1] hold consecutive records in cursor order, one of them the
// active record; buffers_[recordCount_] is where the next fetched record lands. Fetching
// forward with a full ring drops the first record, fetching backward drops the last.
// currentRecord_ names the buffer whose record the descendant's cursor is on.
#include <algorithm>

#include <quorvel/framework/TDataSet.h>
#include <quorvel/framework/TDataSetTypes.h>
#include <quorvel/framework/TDataSource.h>

namespace quorvel {

// Allocates count + 1 buffers: count for records and one spare. bufferCount_ is not changed here.
// A failed allocation frees whatever was already allocated.
void TDataSet::AllocateBuffers(int count) {
  FreeBuffers();
  try {
    for (int i = 0; i <= count; ++i) buffers_.push_back(AllocRecordBuffer());
  } catch (...) {
    FreeBuffers();
    throw;
  }
}

// currentRecord_ -1 means the descendant's cursor matches no buffer.
void TDataSet::FreeBuffers() {
  for (TRecordBuffer& b : buffers_) FreeRecordBuffer(b);
  buffers_.clear();
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
}

// Keeps the buffers but empties the ring. Both bof_ and eof_ are set until records are fetched
// again.
void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = eof_ = true;
}

void TDataSet::ActivateBuffers() {
  recordCount_ = 1;
  activeRecord_ = 0;
  bof_ = eof_ = false;
}

// The ring size is the largest BufferCount of all links of all sources, and at least 1. While
// inactive, only the number is stored.
void TDataSet::UpdateBufferCount() {
  int count = 1;
  for (TDataSource* s : dataSources_)
    for (TDataLink* link : s->links_) count = std::max(count, link->BufferCount());
  if (count == bufferCount_) return;
  if (active_)
    SetRingSize(count);
  else
    bufferCount_ = count;
}

// Growing adds buffers at the end and, in browse state, fills them after and then before the
// active record. Shrinking from count 5 with activeRecord_ 1 to 3 drops the last two records. With
// activeRecord_ 4 instead, it drops the first two, so activeRecord_ becomes 2.
void TDataSet::SetRingSize(int count) {
  if (count > bufferCount_) {
    for (int i = bufferCount_; i < count; ++i) buffers_.push_back(AllocRecordBuffer());
    bufferCount_ = count;
    if (state_ == dsBrowse && recordCount_ > 0) {
      GetNextRecords();
      GetPriorRecords();
    }
  } else {
    // Keep the active record; drop records after it first, then before it.
    while (recordCount_ > count) {
      if (activeRecord_ < recordCount_ - 1) {
        --recordCount_;
      } else {
        std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.begin() + recordCount_);
        --recordCount_;
        --activeRecord_;
      }
    }
    // Frees buffers beyond the records plus one spare.
    while (static_cast<int>(buffers_.size()) > count + 1) {
      FreeRecordBuffer(buffers_.back());
      buffers_.pop_back();
    }
    bufferCount_ = count;
  }
  CursorPosChanged();
  NotifySources(deDataSetChange, nullptr, 0);
}

// The bookmark flag chooses how the descendant's cursor is placed. The call is skipped when the
// cursor is already on that buffer.
void TDataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index) return;
  TRecordBuffer buffer = buffers_[index];
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
  // The cursor goes to the last buffered record so that gmNext fetches the record after it into
  // the spare slot.
  if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
  if (GetRecord(buffers_[recordCount_], gmNext) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else if (recordCount_ < bufferCount_) {
    ++recordCount_;
  } else {
    // With a full ring of bufferCount_ 3, [A B C | N] becomes [B C N | A]. activeRecord_ is
    // lowered so it keeps naming the same record, unless it was 0; then it names the next record,
    // because the active one left the ring.
    std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.begin() + recordCount_ + 1);
    if (activeRecord_ > 0) --activeRecord_;
  }
  currentRecord_ = recordCount_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  if (GetRecord(buffers_[recordCount_], gmPrior) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    // The fetched record rotates into slot 0. With a full ring, the last record becomes the spare.
    // activeRecord_ follows its record unless that record was the last one, in which case it stays
    // at the last index.
    std::rotate(buffers_.begin(), buffers_.begin() + recordCount_,
                buffers_.begin() + recordCount_ + 1);
    if (recordCount_ < bufferCount_) {
      ++recordCount_;
      ++activeRecord_;
    } else if (activeRecord_ < recordCount_ - 1) {
      ++activeRecord_;
    }
  }
  currentRecord_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
  return n;
}

// The ring is rebuilt from the first record. Last mirrors this from the end: its GetPriorRecords
// leaves activeRecord_ on the last record, and eof_ is set.
void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecords();
  } catch (...) {
    NotifySources(deDataSetChange, nullptr, 0);
    throw;
  }
  bof_ = true;
  NotifySources(deDataSetChange, nullptr, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecords();
  } catch (...) {
    NotifySources(deDataSetChange, nullptr, 0);
    throw;
  }
  eof_ = true;
  NotifySources(deDataSetChange, nullptr, 0);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  // Returns the signed number of records actually moved, 0 when already at the end in that
  // direction.
  if (distance == 0 || (distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
  bof_ = eof_ = false;
  DoBeforeScroll();
  int moved = 0;
  int shift = 0;  // how far the records moved within the ring, for the links' windows
  try {
    while (distance > 0) {
      if (activeRecord_ < recordCount_ - 1) {
        ++activeRecord_;
      } else {
        const bool full = recordCount_ == bufferCount_;
        if (!GetNextRecord()) {
          eof_ = true;
          break;
        }
        // Forward fetches shift the records toward the start only when the ring was full. Backward
        // fetches always shift them one slot up. So with a full ring and activeRecord_ at the last
        // slot, MoveBy(2) yields moved 2 and shift -2, which links add to their firstRecord_.
        if (full) --shift;
        activeRecord_ = recordCount_ - 1;
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (activeRecord_ > 0) {
        --activeRecord_;
      } else {
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        ++shift;
        activeRecord_ = 0;
      }
      ++distance;
      --moved;
    }
  } catch (...) {
    NotifySources(deDataSetChange, nullptr, 0);
    throw;
  }
  NotifySources(deDataSetScroll, nullptr, shift);
  DoAfterScroll();
  return moved;
}

void TDataSet::Resync(bool exact, bool center) {
  // The record at the cursor is fetched into the spare slot. If exact is false, it falls back to
  // the next and then the prior record, and the ring empties if none exists.
  TRecordBuffer spare = buffers_[recordCount_];
  if (exact) {
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent) != grOK) throw EDatabaseError("Record not found");
  } else if (GetRecord(spare, gmCurrent) != grOK && GetRecord(spare, gmNext) != grOK &&
             GetRecord(spare, gmPrior) != grOK) {
    ClearBuffers();
    NotifySources(deDataSetChange, nullptr, 0);
    return;
  }
  // before is how many earlier records to fetch so the active record keeps its row, or with center
  // sits in the middle; bufferCount_ 5 gives 2. The fetched record becomes the only record in slot
  // 0. GetPriorRecord keeps activeRecord_ on it, and GetPriorRecords fills whatever remains when
  // the end is reached.
  int before = center ? (bufferCount_ - 1) / 2 : std::min(activeRecord_, bufferCount_ - 1);
  std::swap(buffers_[0], buffers_[recordCount_]);
  ActivateBuffers();
  currentRecord_ = 0;
  try {
    while (before > 0 && GetPriorRecord()) --before;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    NotifySources(deDataSetChange, nullptr, 0);
    throw;
  }
  NotifySources(deDataSetChange, nullptr, 0);
}

int TDataSet::RecordCount() {
  CheckActive();
  return GetRecordCount();
}

int TDataSet::RecNo() {
  CheckActive();
  return GetRecNo();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  UpdateCursorPos();
  try {
    // The ring is rebuilt from the cursor even when the refresh throws.
    InternalRefresh();
  } catch (...) {
    Resync(false, false);
    throw;
  }
  Resync(false, false);
}

TBookmark TDataSet::GetBookmark() {
  // There is no bookmark when the active buffer holds an inserted, BOF or EOF record rather than a
  // stored one.
  if (!active_ || recordCount_ == 0 || bookmarkSize_ <= 0 ||
      GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
    return {};
  TBookmark bookmark(bookmarkSize_);
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckBrowseMode();
  if (bookmark.empty()) return;
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync(true, true);
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) { return false; }

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a == b) return 0;
  // Bytes are compared in order, and a prefix sorts first: {1,2} against {1,3} gives -1, and {1}
  // against {1,0} gives -1.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end()) ? -1 : 1;
}

}  // namespace quorvel
