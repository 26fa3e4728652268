#pragma once
// The ordered list of a dataset's fields. It does not own them.
#include <string_view>
#include <vector>

namespace quorvel {

class TField;

class TFields {
 public:
  int Count() const { return static_cast<int>(fields_.size()); }
  // Raises EListError "List index out of bounds (%d)" for a bad index.
  TField* Fields(int index) const;
  TField* operator[](int index) const { return Fields(index); }
  // Names compare with the ASCII letters folded; FieldByName raises "Field '%s' not found".
  TField* FindField(std::string_view name) const;
  TField* FieldByName(std::string_view name) const;
  int IndexOf(const TField* field) const;

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  friend class TDataSet;
  void Add(TField* field) { fields_.push_back(field); }
  void Remove(TField* field);
  std::vector<TField*> fields_;
};

}  // namespace quorvel
