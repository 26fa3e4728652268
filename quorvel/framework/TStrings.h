#pragma once
// Ordered string lists: data-source, table and column lists, "key=value" attribute lines
// and SQL text. Name comparisons fold ASCII letters only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class TStrings {
 public:
  TStrings() = default;
  TStrings(std::initializer_list<std::string> lines);
  virtual ~TStrings() = default;
  TStrings(const TStrings& other) : lines_(other.lines_) {}
  TStrings& operator=(const TStrings& other);

  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  // Raises EListError "List index out of bounds (%d)" for a bad index.
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  void Put(int index, std::string s);
  void* Objects(int index) const;
  void PutObject(int index, void* object);

  virtual int Add(std::string s);
  int AddObject(std::string s, void* object);
  virtual void Insert(int index, std::string s);
  void Delete(int index);
  void Clear();
  void Assign(const TStrings& source);
  void AddStrings(const TStrings& source);
  virtual int IndexOf(std::string_view s) const;  // case-insensitive, -1 when absent

  // The "key=value" line form.
  std::string Names(int index) const;          // text before the first "=", empty if none
  std::string ValueFromIndex(int index) const; // text after the first "="
  int IndexOfName(std::string_view name) const;
  std::string Values(std::string_view name) const;
  void SetValue(std::string_view name, std::string_view value);  // empty value removes the line

  // The text form: every line followed by a line break. SetText splits at CR LF, LF or CR.
  std::string Text() const;
  void SetText(std::string_view text);
  // Comma form: lines joined by ",", a line holding blanks, commas or quotes is quoted.
  std::string CommaText() const;

  void BeginUpdate();
  void EndUpdate();
  std::function<void(TStrings&)> OnChange;   // after every change, outside updates
  std::function<void(TStrings&)> OnChanging; // before every change, outside updates

  const std::vector<std::string>& Lines() const { return lines_; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

 protected:
  void Changing();
  void Changed();
  void CheckIndex(int index, int limit) const;
  std::vector<std::string> lines_;
  std::vector<void*> objects_;

 private:
  int updateCount_ = 0;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
 public:
  using TStrings::TStrings;
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on) { caseSensitive_ = on; }

  int Add(std::string s) override;
  void Insert(int index, std::string s) override;
  int IndexOf(std::string_view s) const override;
  // Sorted lists only: binary search; true when found, index is the place it is or would be.
  bool Find(std::string_view s, int& index) const;
  void Sort();

 private:
  int Compare(std::string_view a, std::string_view b) const;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

}  // namespace quorvel
