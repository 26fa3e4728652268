// Opening and closing, fields and their binding, states and data events.
#include <quorvel/framework/TDataSet.h>

#include <algorithm>
#include <cstring>

#include <quorvel/framework/Application.h>
#include <quorvel/framework/TDataSource.h>
#include <quorvel/framework/TField.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
  // The descendant has closed (its buffer operations are gone by now); drop what is left.
  active_ = false;
  // Set directly, not through SetState, so no deUpdateState reaches the data sources from the
  // destructor.
  state_ = dsInactive;
  // Default fields are unlinked before they are deleted. Persistent fields in fields_ outlive the
  // dataset and are only unlinked.
  for (TField* f : ownedFields_) {
    f->dataSet_ = nullptr;
    delete f;
  }
  for (TField* f : fields_.fields_) f->dataSet_ = nullptr;
  // Moved out so that a source, told its dataset is gone, cannot change the list being walked.
  auto sources = std::move(dataSources_);
  for (TDataSource* s : sources) {
    s->dataSet_ = nullptr;
    s->NotifyLinksActive();
  }
}

// ---- opening and closing

void TDataSet::SetActive(bool on) {
  // While loading, only the requested state is kept; Loaded applies it later.
  if (Loading()) {
    streamedActive_ = on;
    return;
  }
  if (on == active_) return;
  if (on) {
    DoBeforeOpen();
    OpenCursor();
    DataEvent(deUpdateState);
    DoAfterOpen();
    // AfterScroll fires only when the open found a record.
    if (!IsEmpty()) DoAfterScroll();
  } else {
    if (!Destroying()) DoBeforeClose();
    SetState(dsInactive);
    CloseCursor();
    if (!Destroying()) DoAfterClose();
  }
}

void TDataSet::Loaded() {
  // The base Loaded clears csLoading first; otherwise SetActive would store the request again
  // instead of opening.
  TComponent::Loaded();
  if (streamedActive_) {
    streamedActive_ = false;
    SetActive(true);
  }
}

void TDataSet::OpenCursor() {
  // Fields are made from the definitions only when no fields at all exist at open time.
  defaultFields_ = fields_.Count() == 0;
  // Cleared so that a BindFields(true) done inside InternalOpen shows up here and is not repeated.
  fieldsBound_ = false;
  try {
    InternalOpen();
    if (!fieldsBound_) {
      // A descendant that already made the default fields in InternalOpen keeps them.
      if (defaultFields_ && ownedFields_.empty()) CreateFields();
      BindFields(true);
    }
    AllocateBuffers(bufferCount_);
    // Fields are readable while the first records arrive (calculated fields, filters).
    active_ = true;
    state_ = dsBrowse;
    modified_ = false;
    ClearBuffers();
    InternalFirst();
    GetNextRecords();
    bof_ = true;
  } catch (...) {
    // The partial open is undone and the original exception is rethrown. An error from
    // InternalClose here is dropped so it cannot replace the first one.
    active_ = false;
    state_ = dsInactive;
    FreeBuffers();
    try {
      InternalClose();
    } catch (...) {
    }
    BindFields(false);
    DestroyFields();
    throw;
  }
}

void TDataSet::CloseCursor() {
  FreeBuffers();
  // An InternalClose failure is held until the fields are unbound and destroyed and the dataset is
  // marked closed, then rethrown.
  std::exception_ptr error;
  try {
    InternalClose();
  } catch (...) {
    error = std::current_exception();
  }
  BindFields(false);
  DestroyFields();
  active_ = false;
  ClearBuffers();
  if (error) std::rethrow_exception(error);
}

void TDataSet::InitFieldDefs() {
  // An open cursor is read in place. A closed one gets InternalClose after the definitions are
  // read, whether or not reading succeeded.
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  try {
    InternalInitFieldDefs();
  } catch (...) {
    try {
      InternalClose();
    } catch (...) {
    }
    throw;
  }
  InternalClose();
}

void TDataSet::CheckActive() const {
  if (!active_) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::CheckInactive() const {
  if (active_) throw EDatabaseError("Cannot perform this operation on an open dataset");
}

void TDataSet::CheckFieldWriteState() const {
  switch (state_) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      return;
    default:
      throw EDatabaseError("Dataset not in edit or insert mode");
  }
}

// ---- fields

void TDataSet::AttachField(TField* field) {
  field->dataSet_ = this;
  fields_.Add(field);
}

void TDataSet::DetachField(TField* field) {
  fields_.Remove(field);
  field->dataSet_ = nullptr;
}

void TDataSet::FieldDestroyed(TField* field) {
  // The record layout depends on the fields: a dataset losing one cannot stay open.
  if (active_) {
    // Close errors are swallowed; the field is detached either way.
    try {
      Close();
    } catch (...) {
    }
  }
  auto it = std::find(ownedFields_.begin(), ownedFields_.end(), field);
  if (it != ownedFields_.end()) ownedFields_.erase(it);
  DetachField(field);
}

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    const TFieldDef& def = fieldDefs_[i];
    TField* field = def.CreateField(nullptr);
    if (!field) continue;  // ftUnknown
    // Default fields take their column number here, which is why BindFields skips them.
    field->fieldNo_ = def.FieldNo();
    ownedFields_.push_back(field);
    AttachField(field);
  }
}

void TDataSet::DestroyFields() {
  auto owned = std::move(ownedFields_);
  // A moved-from vector is valid but not guaranteed empty, so clear makes sure of it before any
  // field is deleted.
  ownedFields_.clear();
  for (TField* f : owned) {
    DetachField(f);
    delete f;
  }
}

void TDataSet::BindFields(bool binding) {
  // The calculated-fields area is laid out again on every call, whether binding or unbinding.
  calcFieldsSize_ = 0;
  calcFieldCount_ = 0;
  fieldsBound_ = false;
  for (TField* f : fields_) {
    const bool isDefault =
        std::find(ownedFields_.begin(), ownedFields_.end(), f) != ownedFields_.end();
    if (f->FieldKind() != fkData) {
      f->fieldNo_ = 0;
      // Each computed field takes DataSize plus one flag byte. For example, a 4-byte calc field
      // followed by a 16-byte bytes field get offsets 0 and 5, and the area size becomes 22.
      f->offset_ = calcFieldsSize_;
      calcFieldsSize_ += f->DataSize() + 1;
      ++calcFieldCount_;
      continue;
    }
    if (isDefault) continue;  // numbered from its definition when made
    if (!binding) {
      f->fieldNo_ = 0;
      continue;
    }
    // A persistent data field must match a definition by name and compatible type. String and byte
    // types must also match Size exactly.
    const int index = fieldDefs_.IndexOf(f->FieldName());
    if (index < 0) throw EDatabaseError(Format("Field '%s' not found", {f->DisplayName()}));
    const TFieldDef& def = fieldDefs_[index];
    if (!FieldTypesCompatible(f->DataType(), def.DataType()))
      throw EDatabaseError(
          Format("Type mismatch for field '%s', expecting: %s actual: %s",
                 {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(def.DataType())}));
    switch (f->DataType()) {
      case ftString:
      case ftFixedChar:
      case ftBytes:
      case ftVarBytes:
        if (def.Size() != f->Size())
          throw EDatabaseError(
              Format("Size mismatch for field '%s', expecting: %d actual: %d",
                     {f->DisplayName(), std::to_string(f->Size()), std::to_string(def.Size())}));
        break;
      default:
        break;
    }
    f->fieldNo_ = def.FieldNo();
  }
  // Reached only when no check threw, so a failed binding leaves fieldsBound_ false.
  fieldsBound_ = binding;
}

void TDataSet::GetFieldList(std::vector<TField*>& list, std::string_view names) const {
  list.clear();
  size_t start = 0;
  // The <= lets a name after the final ';' be read. "a;;b" gives a and b, blank pieces are
  // skipped, and an empty string gives an empty list.
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string name = Trim(names.substr(start, end - start));
    if (!name.empty()) list.push_back(FieldByName(name));
    start = end + 1;
  }
}

Variant TDataSet::FieldValues(std::string_view names) const {
  std::vector<TField*> list;
  GetFieldList(list, names);
  // One name yields a plain value. Zero or several names yield an array, which is empty for an
  // empty list.
  if (list.size() == 1) return list[0]->Value();
  std::vector<Variant> values;
  for (TField* f : list) values.push_back(f->Value());
  return Variant::ArrayOf(std::move(values));
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

bool TDataSet::GetCurrentRecord(TRecordBuffer) { return false; }

TUpdateStatus TDataSet::UpdateStatus() { return usUnmodified; }

void TDataSet::InternalHandleException() { HandleException(this); }

bool TDataSet::ReadCalcField(const char* calcArea, const TField* field, void* buffer) {
  const char* at = calcArea + field->Offset();
  // The flag byte follows the value. A null buffer only tests whether the field is null.
  const bool notNull = at[field->DataSize()] != 0;
  if (notNull && buffer) std::memcpy(buffer, at, field->DataSize());
  return notNull;
}

void TDataSet::WriteCalcField(char* calcArea, const TField* field, const void* buffer) {
  char* at = calcArea + field->Offset();
  if (buffer) std::memcpy(at, buffer, field->DataSize());
  // A null buffer marks the field null and leaves its old value bytes in place.
  at[field->DataSize()] = buffer ? 1 : 0;
}

TRecordBuffer TDataSet::RecordBufferForState() const {
  switch (state_) {
    case dsBrowse:
      // Browsing an empty dataset gives null, so fields read as having no data.
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue:
      return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc:
      return calcBuffer_;
    case dsFilter:
      return filterBuffer_;
    default:
      return nullptr;
  }
}

void TDataSet::NotifyFieldChange(TField* field) {
  switch (state_) {
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      return;
    default:
      DataEvent(deFieldChange, field);
  }
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  // With no calculated or lookup fields, nothing runs and the state is untouched.
  if (calcFieldCount_ == 0) return;
  const TDataSetState saved = SetTempState(dsCalcFields);
  TRecordBuffer savedBuffer = calcBuffer_;
  calcBuffer_ = buffer;
  try {
    ClearCalcFields(buffer);
    for (TField* f : fields_) {
      if (f->FieldKind() != fkLookup) continue;
      TDataSet* source = f->LookupDataSet();
      // A lookup field stays as cleared when its dataset is missing or closed, or when it names no
      // key fields.
      if (!source || !source->Active() || f->KeyFields().empty()) continue;
      Variant keys = FieldValues(f->KeyFields());
      bool anyNull = keys.IsNull();
      // A null key, or a null element of a key array, skips the lookup and leaves the field null.
      for (const Variant& k : keys.Elements()) anyNull = anyNull || k.IsNull();
      if (!anyNull) f->SetValue(source->Lookup(f->LookupKeyFields(), keys, f->LookupResultField()));
    }
    DoOnCalcFields();
  } catch (...) {
    // The buffer and state are put back before the exception moves on.
    calcBuffer_ = savedBuffer;
    RestoreState(saved);
    throw;
  }
  calcBuffer_ = savedBuffer;
  RestoreState(saved);
}

bool TDataSet::FilterAccepts(TRecordBuffer buffer) {
  if (!filtered_ || !onFilterRecord_) return true;
  const TDataSetState saved = SetTempState(dsFilter);
  TRecordBuffer savedBuffer = filterBuffer_;
  filterBuffer_ = buffer;
  // The handler starts from acceptance. If it throws, whatever accept holds at that moment is
  // used.
  bool accept = true;
  try {
    onFilterRecord_(*this, accept);
  } catch (...) {
    InternalHandleException();
  }
  filterBuffer_ = savedBuffer;
  RestoreState(saved);
  return accept;
}

// ---- states and data events

TDataSetState TDataSet::SetTempState(TDataSetState state) {
  const TDataSetState old = state_;
  state_ = state;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) { state_ = state; }

void TDataSet::SetState(TDataSetState state) {
  if (state == state_) return;
  state_ = state;
  modified_ = false;
  DataEvent(deUpdateState);
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
  if (event == deFieldChange && field) {
    // Only data and internal-calc fields written in edit or insert mark the record modified. With
    // AutoCalcFields on, such a write also recomputes the calculated fields of the active buffer.
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
      if (IsEditing()) {
        modified_ = true;
        if (autoCalcFields_ && calcFieldCount_ > 0) CalculateFields(ActiveBuffer());
      }
    }
    // Change runs for every field-change event that carries a field, whatever its kind or the
    // state.
    field->Change();
  }
  NotifySources(event, field, 0);
}

void TDataSet::NotifySources(TDataEvent event, TField* field, int distance) {
  if (disableCount_ > 0) {
    // While disabled, closing and layout events become one pending layout change, and record,
    // field, dataset and scroll events become one pending dataset change. Other events, state
    // changes included, are dropped; EnableControls compares the states itself.
    if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange)
      pendingLayout_ = true;
    else if (event == deFieldChange || event == deRecordChange || event == deDataSetChange ||
             event == deDataSetScroll)
      pendingChange_ = true;
    return;
  }
  // A source may remove itself or others while handling the event, so a snapshot is walked and
  // removed sources are skipped.
  auto sources = dataSources_;
  for (TDataSource* s : sources)
    if (std::find(dataSources_.begin(), dataSources_.end(), s) != dataSources_.end())
      s->DataEvent(event, field, distance);
}

void TDataSet::DisableControls() {
  // Calls nest; only the outermost one records the state and clears the pending flags.
  if (disableCount_++ == 0) {
    disableState_ = state_;
    pendingChange_ = pendingLayout_ = false;
  }
}

void TDataSet::EnableControls() {
  // An unmatched call is ignored; only the call that brings the count to zero sends anything.
  if (disableCount_ == 0 || --disableCount_ > 0) return;
  const bool stateChanged = state_ != disableState_;
  const bool layout = pendingLayout_;
  const bool change = pendingChange_;
  pendingChange_ = pendingLayout_ = false;
  if (stateChanged) NotifySources(deUpdateState, nullptr, 0);
  // Layout wins over change, and neither reaches a closed dataset. For example, disable in browse,
  // Edit, change a field, then enable: one deUpdateState, then one deDataSetChange.
  if (state_ != dsInactive && (layout || change))
    NotifySources(layout ? deLayoutChange : deDataSetChange, nullptr, 0);
}

void TDataSet::AddDataSource(TDataSource* source) {
  dataSources_.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  auto it = std::find(dataSources_.begin(), dataSources_.end(), source);
  if (it != dataSources_.end()) dataSources_.erase(it);
  UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(TDataSource* source) const {
  // A chain longer than the number of datasets there can be is a loop not through us.
  for (int guard = 0; source && guard < 1000; ++guard) {
    TDataSet* ds = source->DataSet();
    if (!ds) return false;
    if (ds == this) return true;
    // Follows the master of each dataset on the chain until it ends, comes back here, or runs into
    // the guard.
    source = ds->GetDataSource();
  }
  return false;
}

void TDataSet::GetDetailLinkFields(std::vector<TField*>& masterFields,
                                   std::vector<TField*>& detailFields) {
  // By default there is no master-detail link, so both lists come back empty.
  masterFields.clear();
  detailFields.clear();
}

// ---- events

void TDataSet::DoBeforeOpen() {
  // Each Do* method fires its handler only when one is assigned.
  if (BeforeOpen) BeforeOpen(*this);
}
void TDataSet::DoAfterOpen() {
  if (AfterOpen) AfterOpen(*this);
}
void TDataSet::DoBeforeClose() {
  if (BeforeClose) BeforeClose(*this);
}
void TDataSet::DoAfterClose() {
  if (AfterClose) AfterClose(*this);
}
void TDataSet::DoBeforeInsert() {
  if (BeforeInsert) BeforeInsert(*this);
}
void TDataSet::DoAfterInsert() {
  if (AfterInsert) AfterInsert(*this);
}
void TDataSet::DoBeforeEdit() {
  if (BeforeEdit) BeforeEdit(*this);
}
void TDataSet::DoAfterEdit() {
  if (AfterEdit) AfterEdit(*this);
}
void TDataSet::DoBeforePost() {
  if (BeforePost) BeforePost(*this);
}
void TDataSet::DoAfterPost() {
  if (AfterPost) AfterPost(*this);
}
void TDataSet::DoBeforeCancel() {
  if (BeforeCancel) BeforeCancel(*this);
}
void TDataSet::DoAfterCancel() {
  if (AfterCancel) AfterCancel(*this);
}
void TDataSet::DoBeforeDelete() {
  if (BeforeDelete) BeforeDelete(*this);
}
void TDataSet::DoAfterDelete() {
  if (AfterDelete) AfterDelete(*this);
}
void TDataSet::DoBeforeScroll() {
  if (BeforeScroll) BeforeScroll(*this);
}
void TDataSet::DoAfterScroll() {
  if (AfterScroll) AfterScroll(*this);
}
void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(*this);
}
void TDataSet::DoOnCalcFields() {
  if (OnCalcFields) OnCalcFields(*this);
}

}  // namespace quorvel
