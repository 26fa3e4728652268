/*
 * Keeps an ordered list of lines with a parallel vector of untyped object pointers. objects_ can
 * be shorter than lines_, since the copy constructor copies only lines, so every method that
 * writes objects first pads it to match. Each change fires OnChanging before and OnChange after,
 * but both are suppressed while an update is open; BeginUpdate and EndUpdate give a single pair
 * around a batch. TStringList adds sorting, a binary search with a duplicate policy and optional
 * case-sensitive comparison, and redirects Add, Insert and IndexOf accordingly.
 */
#include <quorvel/framework/TStrings.h>

#include <algorithm>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

TStrings::TStrings(std::initializer_list<std::string> lines)
    : lines_(lines), objects_(lines.size(), nullptr) {}

TStrings& TStrings::operator=(const TStrings& other) {
  // Assign skips a self-copy as well; objects are not copied, because AddStrings copies lines
  // only.
  if (this != &other) Assign(other);
  return *this;
}

void TStrings::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit)
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStrings::Strings(int index) const {
  CheckIndex(index, Count());
  return lines_[index];
}

void TStrings::Put(int index, std::string s) {
  CheckIndex(index, Count());
  Changing();
  lines_[index] = std::move(s);
  Changed();
}

void* TStrings::Objects(int index) const {
  CheckIndex(index, Count());
  // Entries missing from a short objects_ read as null.
  return index < static_cast<int>(objects_.size()) ? objects_[index] : nullptr;
}

void TStrings::PutObject(int index, void* object) {
  CheckIndex(index, Count());
  objects_.resize(lines_.size(), nullptr);
  objects_[index] = object;
}

int TStrings::Add(std::string s) {
  int index = Count();
  Insert(index, std::move(s));
  return index;
}

int TStrings::AddObject(std::string s, void* object) {
  int index = Add(std::move(s));
  // Index is always non-negative here; with a sorted dupIgnore list Add returns the existing
  // line's index, so that line's object is overwritten.
  if (index >= 0) PutObject(index, object);
  return index;
}

void TStrings::Insert(int index, std::string s) {
  // The limit is Count() + 1 so that inserting at the end, as Add does, is allowed.
  CheckIndex(index, Count() + 1);
  Changing();
  // Padding first keeps the two vectors aligned index for index after the insert.
  objects_.resize(lines_.size(), nullptr);
  lines_.insert(lines_.begin() + index, std::move(s));
  objects_.insert(objects_.begin() + index, nullptr);
  Changed();
}

void TStrings::Delete(int index) {
  CheckIndex(index, Count());
  Changing();
  objects_.resize(lines_.size(), nullptr);
  lines_.erase(lines_.begin() + index);
  objects_.erase(objects_.begin() + index);
  Changed();
}

void TStrings::Clear() {
  // Clearing an empty list fires no notifications.
  if (lines_.empty()) return;
  Changing();
  lines_.clear();
  objects_.clear();
  Changed();
}

void TStrings::Assign(const TStrings& source) {
  if (this == &source) return;
  // The update bracket makes Clear and all the Adds fire one Changing/Changed pair instead of one
  // per line.
  BeginUpdate();
  Clear();
  AddStrings(source);
  EndUpdate();
}

void TStrings::AddStrings(const TStrings& source) {
  BeginUpdate();
  // Add is virtual, so a sorted TStringList target places the lines in order and applies its
  // duplicate rule.
  for (const auto& line : source.lines_) Add(line);
  EndUpdate();
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(lines_[i], s)) return i;
  return -1;
}

std::string TStrings::Names(int index) const {
  const std::string& line = Strings(index);
  // Splits at the first '=': "a=b=c" gives the name "a" and, in ValueFromIndex, the value "b=c".
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStrings::ValueFromIndex(int index) const {
  const std::string& line = Strings(index);
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    size_t eq = lines_[i].find('=');
    // Lines without '=' are never matched by name.
    if (eq != std::string::npos && SameText(std::string_view(lines_[i]).substr(0, eq), name)) return i;
  }
  return -1;
}

std::string TStrings::Values(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStrings::SetValue(std::string_view name, std::string_view value) {
  int i = IndexOfName(name);
  // An empty value deletes the line, e.g. SetValue("k", "") removes "k=1"; a missing name does
  // nothing.
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  // The name is written as given, so replacing "Key=1" with SetValue("KEY", "2") yields "KEY=2".
  std::string line = std::string(name) + "=" + std::string(value);
  if (i < 0)
    Add(std::move(line));
  else
    Put(i, std::move(line));
}

std::string TStrings::Text() const {
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    // The last line gets a break too: {"a", "b"} gives "a\nb\n", and an empty list gives "".
    text += '\n';
  }
  return text;
}

void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  Clear();
  size_t start = 0;
  // A trailing break adds no empty line: "a\n" gives {"a"}, while "a\n\nb" gives {"a", "", "b"}.
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      Add(std::string(text.substr(start)));
      break;
    }
    Add(std::string(text.substr(start, end - start)));
    start = end + 1;
    // A CR directly followed by LF counts as one break.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  EndUpdate();
}

std::string TStrings::CommaText() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    if (i) out += ',';
    const std::string& s = lines_[i];
    // Empty lines are left unquoted; {"a b", "x\"y"} gives "a b" and "x""y", each wrapped in
    // quotes, joined by a comma.
    bool quote = s.empty() ? false : s.find_first_of(" ,\"\t") != std::string::npos;
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

void TStrings::BeginUpdate() {
  // Nested calls just count; only the outermost BeginUpdate fires Changing.
  if (updateCount_++ == 0) Changing();
}

void TStrings::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored, and only the outermost one fires
  // Changed.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TStrings::Changing() {
  if (updateCount_ == 0 && OnChanging) OnChanging(*this);
}

void TStrings::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange(*this);
}

// --- TStringList

int TStringList::Compare(std::string_view a, std::string_view b) const {
  // Case-sensitive mode compares bytes; otherwise CompareText folds letters.
  return caseSensitive_ ? a.compare(b) : CompareText(a, b);
}

void TStringList::SetSorted(bool sorted) {
  // The list sorts only when sorting is switched on; switching it off keeps the current order.
  if (sorted && !sorted_) {
    sorted_ = true;
    Sort();
  }
  sorted_ = sorted;
}

void TStringList::Sort() {
  Changing();
  objects_.resize(lines_.size(), nullptr);
  // Sorting a permutation of indices lets the objects move with their lines; stable_sort keeps
  // equal lines in their previous order.
  std::vector<size_t> order(lines_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return Compare(lines_[a], lines_[b]) < 0; });
  std::vector<std::string> lines;
  std::vector<void*> objects;
  for (size_t i : order) {
    lines.push_back(std::move(lines_[i]));
    objects.push_back(objects_[i]);
  }
  lines_ = std::move(lines);
  objects_ = std::move(objects);
  Changed();
}

bool TStringList::Find(std::string_view s, int& index) const {
  // Trace {"a", "c"} for "b": mid 0 is less, lo = 1; mid 1 is greater, hi = 0; index 1 is the
  // insertion point.
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = Compare(lines_[mid], s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Except under dupAccept, the first equal element hit ends the search at mid; under
        // dupAccept the search continues left and lo ends at the first of the equal run.
        if (duplicates_ != TDuplicates::dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

int TStringList::Add(std::string s) {
  if (!sorted_) return TStrings::Add(std::move(s));
  int index;
  if (Find(s, index)) {
    // dupAccept falls through and inserts at the start of the equal run.
    if (duplicates_ == TDuplicates::dupIgnore) return index;
    if (duplicates_ == TDuplicates::dupError) throw EListError("String list does not allow duplicates");
  }
  // Calls the base Insert directly, since the override below rejects sorted lists.
  TStrings::Insert(index, std::move(s));
  return index;
}

void TStringList::Insert(int index, std::string s) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  TStrings::Insert(index, std::move(s));
}

int TStringList::IndexOf(std::string_view s) const {
  if (!sorted_) {
    // Unlike the base IndexOf, the unsorted search honours CaseSensitive through Compare.
    for (int i = 0; i < Count(); ++i)
      if (Compare(lines_[i], s) == 0) return i;
    return -1;
  }
  int index;
  return Find(s, index) ? index : -1;
}

}  // namespace quorvel
