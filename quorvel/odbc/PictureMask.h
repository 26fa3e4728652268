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
// counted as a letter without case.
//
// A mask compiles to a program of at most 4096 instructions (a symbol is one, a
// repetition *n x is n times x); a longer one, and a repetition of something that holds
// no symbol (*3{}), is refused. Matching takes time proportional to the text length times
// the program size, whatever the mask, and memory of one bit per instruction; a conversion
// holds such sets for about the square root of the text length positions at a time.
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
  class TPcSet;

  void Compile(const TNode& node);
  int Emit(TOp op);
  // Whether `op` takes the character `c`, and as what.
  static bool Take(const TOp& op, char32_t c, char32_t& out);
  // The instructions from which text[lo, hi) leads to the match, given `live` for hi;
  // `live` becomes the set for lo, `rows` (when given) receives those for lo to hi - 1.
  // False when the text cannot match.
  bool Backward(const std::vector<char32_t>& text, size_t lo, size_t hi, TPcSet& live,
                std::vector<TPcSet>* rows) const;
  // Adds to `reach` the jumps and splits that lead to its instructions without a character.
  void AddLeadingTo(TPcSet& reach, std::vector<int>& stack) const;

  std::vector<TOp> program_;
  // The jumps and splits that lead to each instruction: leadsFrom_[leadsStart_[pc]] up to
  // leadsFrom_[leadsStart_[pc + 1]].
  std::vector<int> leadsStart_, leadsFrom_;
  std::string error_;
};

}  // namespace quorvel
