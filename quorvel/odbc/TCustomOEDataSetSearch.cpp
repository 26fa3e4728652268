// TCustomOEDataSet: filtering, finding, locating and looking up records.
#include <quorvel/framework/TDataSource.h>
#include <quorvel/framework/TField.h>
#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/TCustomOEDataSet.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/StringTrimming.h>

namespace quorvel {

// An open dataset calls RefreshResults after the change, so the new filter setting applies to its
// rows.
void TCustomOEDataSet::SetFiltered(bool on) {
  Trace("TCustomOEDataSet.SetFiltered");
  TDataSet::SetFiltered(on);
  if (Active()) RefreshResults();
}

// An open dataset calls RefreshResults after a new handler is set.
void TCustomOEDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  Trace("TCustomOEDataSet.SetOnFilterRecord");
  TDataSet::SetOnFilterRecord(std::move(handler));
  if (Active()) RefreshResults();
}

// Each query parameter is paired with the master field of the same name. A detail field is added
// only if this dataset also has it, so the two lists can differ in length.
void TCustomOEDataSet::GetDetailLinkFields(std::vector<TField*>& masterFields,
                                           std::vector<TField*>& detailFields) {
  Trace("TCustomOEDataSet.GetDetailLinkFields");
  masterFields.clear();
  detailFields.clear();
  TDataSource* source = DataSource();
  TDataSet* master = source ? source->DataSet() : nullptr;
  if (!master) return;
  for (int i = 0; i < params_->Count(); ++i) {
    const std::string& name = params_->Items(i).Name();
    if (TField* field = master->FindField(name)) {
      masterFields.push_back(field);
      if (TField* detail = FindField(name)) detailFields.push_back(detail);
    }
  }
}

void TCustomOEDataSet::GoToFound(TRecordBuffer buffer) {
  // Moves the cursor to the buffer's bookmark; Resync then rebuilds the visible records around it.
  InternalGotoBookmark(GetRecInfo(buffer)->bookmark);
  Resync(true, true);
}

// Takes one filtered step from the current row, or from an end when restart is set. inFind_ makes
// AcceptRow run the filter handler even while Filtered is off, and the flag is cleared on every
// exit.
bool TCustomOEDataSet::FindRecord(bool restart, bool goForward) {
  Trace("TCustomOEDataSet.FindRecord");
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  bool found = false;
  inFind_ = true;
  try {
    if (goForward) {
      if (restart) InternalFirst();
      found = GetRecord(filterBuffer_, gmNext) == grOK;
    } else {
      if (restart) InternalLast();
      found = GetRecord(filterBuffer_, gmPrior) == grOK;
    }
  } catch (...) {
    inFind_ = false;
    throw;
  }
  inFind_ = false;
  if (found) {
    GoToFound(filterBuffer_);
    SetFound(true);
    DoAfterScroll();
  }
  return found;
}

// A null key matches only a null field. Text is trimmed by the statement's rule and upper-cased
// when case is ignored. With a partial key, loPrefix needs the key at the start: "ABCD" matches
// "AB" but not "BC", which otherwise also matches. Integer types compare as 64-bit values.
bool TCustomOEDataSet::FieldMatches(TField* field, const Variant& key,
                                    TLocateOptions options) const {
  if (key.IsNull()) return field->IsNull();
  // A null field holds no value that a key could equal.
  if (field->IsNull()) return false;
  switch (field->DataType()) {
    case ftString:
    case ftMemo: {
      const TStringTrimming trimming = stmt_->StringTrimming();
      std::string value = TrimmedText(field->AsString(), trimming);
      std::string wanted = TrimmedText(key.AsString(), trimming);
      if (options & loCaseInsensitive) {
        value = UpperCase(value);
        wanted = UpperCase(wanted);
      }
      if (!(options & loPartialKey)) return value == wanted;
      const size_t at = value.find(wanted);
      return locateOption_ == loPrefix ? at == 0 : at != std::string::npos;
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
      return key.AsInteger() == field->AsLargeInt();
    case ftBoolean:
      return key.AsBoolean() == field->AsBoolean();
    case ftFloat:
    case ftCurrency:
      return key.AsFloat() == field->AsFloat();
    case ftDate:
    case ftTime:
    case ftDateTime:
      return key.AsDateTime() == field->AsDateTime();
    default:
      return key.AsString() == field->AsString();
  }
}

// Scans every row from the first until all key fields match, leaving the found row in
// locateBuffer_ and the cursor on it. A single key field takes keyValues whole; otherwise field i
// takes element i. Controls are re-enabled on every exit.
bool TCustomOEDataSet::LocateRecord(std::string_view keyFields, const Variant& keyValues,
                                    TLocateOptions options) {
  Trace("TCustomOEDataSet.LocateRecord");
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  DisableControls();
  bool found = false;
  try {
    InternalFirst();
    while (!found && GetRecord(locateBuffer_, gmNext) == grOK) {
      bool match = true;
      for (size_t i = 0; match && i < fields.size(); ++i) {
        try {
          const Variant& key = fields.size() == 1 ? keyValues : keyValues[static_cast<int>(i)];
          match = FieldMatches(fields[i], key, options);
        } catch (const std::exception&) {
          // A key that does not convert to the field's kind matches nothing.
          match = false;
        }
      }
      found = match;
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
  return found;
}

bool TCustomOEDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                              TLocateOptions options) {
  Trace("TCustomOEDataSet.Locate");
  if (IsEmpty()) return false;
  const TActiveBufferMode saved = activeBufferMode_;
  // abLocating makes field reads inside LocateRecord return locateBuffer_.
  activeBufferMode_ = abLocating;
  bool found = false;
  try {
    found = LocateRecord(keyFields, keyValues, options);
  } catch (...) {
    activeBufferMode_ = saved;
    throw;
  }
  activeBufferMode_ = saved;
  if (found) {
    // The bookmark is copied out of locateBuffer_ so that GotoBookmark can make the found row the
    // visible record.
    TBookmark bookmark(BookmarkSize());
    GetBookmarkData(locateBuffer_, bookmark.data());
    GotoBookmark(bookmark);
  }
  return found;
}

// Searches with options 0, which means exact, case-sensitive matches. An empty dataset or no match
// returns a default Variant. The result fields are read while abLocating is still set, so they
// come from locateBuffer_.
Variant TCustomOEDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                                 std::string_view resultFields) {
  Trace("TCustomOEDataSet.Lookup");
  Variant result;
  if (IsEmpty()) return result;
  const TActiveBufferMode saved = activeBufferMode_;
  activeBufferMode_ = abLocating;
  try {
    // The locate buffer holds the found row with its calculated fields.
    if (LocateRecord(keyFields, keyValues, 0)) result = FieldValues(resultFields);
  } catch (...) {
    activeBufferMode_ = saved;
    throw;
  }
  activeBufferMode_ = saved;
  return result;
}

}  // namespace quorvel
