/*
 * Implements lookups over a dataset's field list, which holds field pointers in order. Lookup by
 * index raises on a bad index. Lookup by name compares with letter case folded and returns the
 * first match. Only TDataSet adds or removes entries.
 */
#include <quorvel/framework/TFields.h>

#include <algorithm>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/TField.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

TField* TFields::Fields(int index) const {
  if (index < 0 || index >= Count())
    throw EListError(Format("List index out of bounds (%d)", {std::to_string(index)}));
  return fields_[index];
}

TField* TFields::FindField(std::string_view name) const {
  // Returns the first field in list order whose name matches.
  for (TField* f : fields_)
    if (SameText(f->FieldName(), name)) return f;
  return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (!f) throw EDatabaseError(Format("Field '%s' not found", {std::string(name)}));
  return f;
}

int TFields::IndexOf(const TField* field) const {
  // Compares pointers, not names.
  auto it = std::find(fields_.begin(), fields_.end(), field);
  return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}

void TFields::Remove(TField* field) {
  auto it = std::find(fields_.begin(), fields_.end(), field);
  // Removes only the first occurrence. A field not in the list is ignored.
  if (it != fields_.end()) fields_.erase(it);
}

}  // namespace quorvel
