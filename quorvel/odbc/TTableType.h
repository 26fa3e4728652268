#pragma once
// Kinds of tables a catalog lists, and their set (stored as the bit mask ttTable 1,
// ttView 2, ttSystem 4).
#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvel {

enum TTableType { ttTable, ttView, ttSystem };

class TTableTypeSet {
 public:
  constexpr TTableTypeSet() = default;
  constexpr TTableTypeSet(std::initializer_list<TTableType> types) {
    for (TTableType t : types) mask_ |= Bit(t);
  }
  static constexpr TTableTypeSet FromMask(unsigned mask) {
    TTableTypeSet set;
    set.mask_ = mask & 7u;
    return set;
  }
  constexpr unsigned Mask() const { return mask_; }
  constexpr bool Contains(TTableType t) const { return mask_ & Bit(t); }
  constexpr bool Empty() const { return mask_ == 0; }
  friend constexpr bool operator==(TTableTypeSet, TTableTypeSet) = default;

 private:
  static constexpr unsigned Bit(TTableType t) { return 1u << t; }
  unsigned mask_ = 0;
};

// The type argument of a table query: 'TABLE', 'VIEW', 'SYSTEM TABLE' for the members, in
// that order, joined by ", "; empty for the empty set.
std::string TableTypeList(TTableTypeSet types);
// The kind of a TABLE_TYPE text, ignoring case and surrounding blanks; texts other than
// VIEW and SYSTEM TABLE (synonyms, aliases, ...) count as tables.
TTableType TableTypeFromText(std::string_view text);

}  // namespace quorvel
