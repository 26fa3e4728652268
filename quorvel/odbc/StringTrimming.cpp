/*
 * Applies a statement's StringTrimming setting to one text; any value other than the three
 * trimming modes returns the text unchanged.
 */
#include <quorvel/odbc/StringTrimming.h>

#include <quorvel/framework/Text.h>

namespace quorvel {

std::string TrimmedText(std::string_view text, TStringTrimming trimming) {
  switch (trimming) {
    case stTrimTrailing:
      return TrimRight(text);
    case stTrimLeading:
      return TrimLeft(text);
    case stTrimBoth:
      return Trim(text);
    default:
      return std::string(text);
  }
}

}  // namespace quorvel
