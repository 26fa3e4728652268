#pragma once
// Enumerations shared by datasets, fields and data links.
#include <vector>

namespace quorvel {

enum TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsInternalCalc
};

// What a dataset tells its data sources and links.
enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  deFocusControl,
  dePropertyChange
};

// Where a record buffer stands: on a record, before the first, after the last, or a new one.
enum TBookmarkFlag : unsigned char { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum TUpdateKind { ukModify, ukInsert, ukDelete };

// The answer of an OnPostError / OnEditError / OnDeleteError handler.
enum TDataAction { daFail, daAbort, daRetry };

// Options of Locate, a bit set.
enum TLocateOption : unsigned { loCaseInsensitive = 1u << 0, loPartialKey = 1u << 1 };
using TLocateOptions = unsigned;

using TRecordBuffer = char*;
using TBookmark = std::vector<unsigned char>;  // empty: no bookmark

}  // namespace quorvel
