/*
 * Parses and formats numbers with std::from_chars and std::to_chars, which ignore the locale. The
 * Try forms trim blanks and drop one leading plus. The throwing forms wrap them with
 * EConvertError, quoting the text as given.
 */
#include <quorvel/framework/NumberText.h>

#include <charconv>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

namespace {
std::string_view Stripped(std::string_view text, std::string& storage) {
  storage = Trim(text);
  std::string_view s = storage;
  // std::from_chars does not accept a leading plus, so it is removed here.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  return s;
}
}  // namespace

bool TryStrToInt64(std::string_view text, int64_t& value) {
  std::string storage;
  std::string_view s = Stripped(text, storage);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Fails on trailing characters and on values out of range (errc::result_out_of_range).
  return ec == std::errc() && end == s.data() + s.size();
}

bool TryStrToFloat(std::string_view text, double& value) {
  std::string storage;
  std::string_view s = Stripped(text, storage);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

int64_t StrToInt64(std::string_view text) {
  int64_t value;
  if (!TryStrToInt64(text, value))
    throw EConvertError(Format("'%s' is not a valid integer value", {std::string(text)}));
  return value;
}

double StrToFloat(std::string_view text) {
  double value;
  if (!TryStrToFloat(text, value))
    throw EConvertError(Format("'%s' is not a valid floating point value", {std::string(text)}));
  return value;
}

std::string FloatToStr(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
  // A failed conversion gives empty text.
  return ec == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace quorvel
