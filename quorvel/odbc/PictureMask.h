#pragma once
// Picture masks: the data-entry pictures that TwwOEDataSet checks field texts against
// before a post (its PictureMasks lines "field name" TAB "mask"). This is the one place
// where their syntax is defined.
//
//   #      a digit 0-9
//   ?      a letter
//   &      a letter, upper-cased
//   @      any character
//   !      any character, upper-cased
//   ;c     the character c itself (so that a symbol of this table can be a literal)
//   *n x   exactly n repetitions of x, n written in decimal digits (0-255)
//   *x     any number of repetitions of x, none included
//          (x is one symbol, a literal, a group or an option)
//   {...}  a group: *3{#} is three digits
//   [...]  an option: what it holds may be left out
//   a,b    alternatives, inside {} or [] and at the top level: {Mr,Mrs,Ms}
//   other  that character; a letter matches either case
//
// A text fits when the whole of it matches. The conversion gives the text as the mask
// writes it: & and ! upper-case their character and a literal takes the mask's own case
// ("yes" fits {Yes,No} and becomes "Yes"). Where a text can match in several ways, the
// earlier alternative, the taken option and the longer repetition win.
//
// Text is read as UTF-8 when it is valid UTF-8 (letters: ASCII, Latin-1, Latin
// Extended-A and -B, Greek, Cyrillic), otherwise byte by byte with every byte above 127
// counted as a letter without case. Matching takes time proportional to the text length
// times the mask length, whatever the mask.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class TPictureMask {
 public:
  explicit TPictureMask(std::string_view mask);

  // Empty when the mask is well-formed, else what is wrong with it.
  const std::string& Error() const { return error_; }
  bool Valid() const { return error_.empty(); }
  // True when the whole text fits the mask (never for a malformed mask); `converted`,
  // when given, then receives the converted text.
  bool Matches(std::string_view text, std::string* converted = nullptr) const;

 private:
  enum TClass : uint8_t { cDigit, cLetter, cLetterUpper, cAny, cAnyUpper, cLiteral };
  // One instruction of the matching program (a small nondeterministic automaton).
  struct TOp {
    enum TKind : uint8_t { kChar, kSplit, kJump, kMatch } kind;
    TClass cls = cAny;
    char32_t literal = 0;
    int x = 0, y = 0;  // jump targets; kSplit prefers x
  };
  struct TNode;
  class TParser;

  void Compile(const TNode& node);
  int Emit(TOp op);

  std::vector<TOp> program_;
  std::string error_;
};

}  // namespace quorvel
