/*
 * Holds a hive as its raw bytes plus an index rebuilt from them. Parse finds the encoding from the
 * byte-order mark or from UTF-8 validity, the format from the first line, and the line end. It
 * then fills keys_ with each key's values, the byte span of every value line and the point where
 * new lines for the key go. Lookups fold ASCII case and read only the index. Each edit splices
 * text, encoded as the file is, into bytes_ and then runs Parse again, so the offsets always
 * describe the current bytes.
 */
#include "platform/RegFile.h"

#include <algorithm>
#include <cstdio>

#include "platform/CodePage.h"
#include "platform/Utf16.h"

namespace selvar::platform {
namespace {

constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRegedit4Header = "REGEDIT4";

std::string_view TrimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r')) --n;
  return s.substr(0, n);
}

std::string_view Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

// Only ASCII letters fold. Every other byte, including the bytes of UTF-8 sequences, must match
// exactly.
char FoldChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldChar(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldChar(a[i]) != FoldChar(b[i])) return false;
  return true;
}

bool StartsWithText(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// The levels of a key path joined by single backslashes; empty levels are dropped.
std::string Normalise(std::string_view path) {
  // For example, "\A\\B\" gives "A\B".
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    const size_t end = std::min(path.find('\\', i), path.size());
    if (end > i) {
      if (!out.empty()) out += '\\';
      out.append(path.substr(i, end - i));
    }
    i = end + 1;
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to `maxDigits` hexadecimal digits and nothing else.
bool ParseHex(std::string_view digits, size_t maxDigits, uint32_t& value) {
  if (digits.empty() || digits.size() > maxDigits) return false;
  value = 0;
  for (char c : digits) {
    const int d = HexValue(c);
    if (d < 0) return false;
    // At most 8 digits keep the value within 32 bits. For example, "1f" gives 31.
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

// A quoted text starting at s[p], with the escapes \\ and \"; any other backslash stays as
// it is. On success p is just past the closing quote.
bool ParseQuoted(std::string_view s, size_t& p, std::string& out) {
  if (p >= s.size() || s[p] != '"') return false;
  for (++p; p < s.size(); ++p) {
    const char c = s[p];
    if (c == '"') {
      ++p;
      return true;
    }
    // For example, a\q keeps its backslash, while a\"b yields a"b.
    if (c == '\\' && p + 1 < s.size() && (s[p + 1] == '\\' || s[p + 1] == '"')) ++p;
    out += s[p];
  }
  return false;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// When iconv lacks the code page, ASCII bytes pass through and every other byte becomes U+FFFD.
std::string AnsiToUtf8(std::string_view bytes) {
  try {
    return ToUtf8(bytes, kRegistryAnsiCodePage);
  } catch (const std::exception&) {
    std::string out;
    for (char c : bytes) out += (static_cast<unsigned char>(c) < 0x80) ? std::string(1, c) : "\xEF\xBF\xBD";
    return out;
  }
}

// The same fallback in the other direction: each byte at or above 0x80 becomes '?'.
std::string Utf8ToAnsi(std::string_view text) {
  try {
    return FromUtf8(text, kRegistryAnsiCodePage);
  } catch (const std::exception&) {
    std::string out;
    for (char c : text) out += (static_cast<unsigned char>(c) < 0x80) ? c : '?';
    return out;
  }
}

}  // namespace

bool IsStringType(uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

RegFile::RegFile(std::string bytes) : bytes_(std::move(bytes)) { Parse(); }

// An empty hive counts as editable. Unknown comes from an unrecognised header, and a torn unit
// only arises for UTF-16 files.
bool RegFile::Editable() const {
  return format_ != Format::Unknown && !tornUnit_;
}

std::vector<RegFile::Line> RegFile::SplitLines() const {
  std::vector<Line> lines;
  const size_t unit = encoding_ == Encoding::Utf16le ? 2 : 1;
  const size_t n = bytes_.size();
  const auto isUnit = [&](size_t pos, char c) {
    // In UTF-16LE a newline or CR is that byte followed by a zero. A 0x0A byte inside some other
    // character therefore does not split a line.
    return bytes_[pos] == c && (unit == 1 || bytes_[pos + 1] == '\0');
  };
  size_t off = bomSize_;
  while (off < n) {
    size_t pos = off;
    while (pos + unit <= n && !isUnit(pos, '\n')) pos += unit;
    // False only for a last line with no newline; its text runs to the end of the bytes.
    const bool terminated = pos + unit <= n;
    size_t textEnd = terminated ? pos : n;
    // A CR before the LF is left out of the text but stays inside begin..next.
    if (terminated && pos - off >= unit && isUnit(pos - unit, '\r')) textEnd -= unit;
    const size_t next = terminated ? pos + unit : n;
    lines.push_back({off, next, terminated, DecodeLine(std::string_view(bytes_).substr(off, textEnd - off))});
    off = next;
  }
  return lines;
}

std::string RegFile::DecodeLine(std::string_view raw) const {
  switch (encoding_) {
    case Encoding::Utf16le: return Utf16leToUtf8(raw);
    case Encoding::Ansi: return AnsiToUtf8(raw);
    case Encoding::Utf8: break;
  }
  return std::string(raw);
}

void RegFile::Parse() {
  keys_.clear();
  format_ = Format::Empty;
  encoding_ = Encoding::Utf8;
  bomSize_ = 0;
  tornUnit_ = false;
  lineEnd_ = "\n";
  lastLineTerminated_ = true;
  lastLineBlank_ = true;
  // No bytes means Format::Empty. Apart from a known header, this is the only state in which edits
  // are allowed.
  if (bytes_.empty()) return;

  const std::string_view b = bytes_;
  if (b.starts_with("\xFF\xFE")) {
    encoding_ = Encoding::Utf16le;
    bomSize_ = 2;
    // An odd byte count after the mark is a torn unit, and it makes the file read-only.
    tornUnit_ = (b.size() - bomSize_) % 2 != 0;
  } else if (b.starts_with("\xEF\xBB\xBF")) {
    bomSize_ = 3;
  } else if (!IsValidUtf8(b)) {
    // Bytes that are not valid UTF-8 are read as code page 1250, whatever the header says.
    encoding_ = Encoding::Ansi;
  }

  // The format stays Unknown, and so not editable, unless the first line is one of the two
  // headers.
  format_ = Format::Unknown;
  const std::vector<Line> lines = SplitLines();
  if (lines.empty()) return;
  const std::string_view header = Trim(lines[0].text);
  if (SameText(header, kVersion5Header))
    format_ = Format::Version5;
  else if (SameText(header, kRegedit4Header))
    format_ = Format::Regedit4;
  else
    return;
  // An 8-bit file in plain ASCII takes its format's own encoding for what is added to it.
  if (format_ == Format::Regedit4 && bomSize_ == 0 &&
      std::all_of(b.begin(), b.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    encoding_ = Encoding::Ansi;

  const size_t unit = encoding_ == Encoding::Utf16le ? 2 : 1;
  const Line& first = lines.front();
  // Added lines take the first line's end: "\r\n" when a CR comes before its LF. A one-line file
  // with no newline gets "\r\n" for UTF-16 and "\n" otherwise.
  if (first.terminated)
    lineEnd_ = (first.next - first.begin >= 2 * unit && b[first.next - 2 * unit] == '\r') ? "\r\n" : "\n";
  else
    lineEnd_ = encoding_ == Encoding::Utf16le ? "\r\n" : "\n";
  // SectionText uses these two fields so that an added section starts on a fresh line after one
  // blank line.
  lastLineTerminated_ = lines.back().terminated;
  lastLineBlank_ = Trim(lines.back().text).empty();

  Key* current = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view t = TrimLeft(lines[i].text);
    if (TrimRight(t).empty()) continue;
    if (t[0] == '[') {
      // A header that names no key (also a deletion "[-...]") ends the current section, so
      // that the lines under it do not land in the key above.
      current = nullptr;
      const size_t close = t.rfind(']');
      if (close == std::string_view::npos) continue;
      const std::string_view inner = t.substr(1, close - 1);
      // A deletion section is not indexed, and the lines under it are ignored until the next
      // header.
      if (inner.starts_with('-')) continue;
      const std::string path = Normalise(inner);
      if (path.empty()) continue;
      // A key written in several sections, or in different letter case, gets one entry. Its path
      // keeps the first spelling, and its values merge.
      Key& key = keys_[Fold(path)];
      if (key.path.empty()) key.path = path;
      current = &key;
    } else if (current && t[0] != ';') {
      // ParseValue may move i past continuation lines, so the appendAt update below uses the
      // value's last line.
      ParseValue(lines, i, *current);
    }
    // Comment lines and unparsed lines in the section also move the append point, so an added
    // value goes after them. Blank lines were skipped above and never move it.
    if (current) {
      current->appendAt = lines[i].next;
      current->appendNeedsLineEnd = !lines[i].terminated;
    }
  }
}

void RegFile::ParseValue(const std::vector<Line>& lines, size_t& i, Key& key) {
  const size_t first = i;
  const std::string_view t = TrimLeft(lines[i].text);
  std::string name;
  size_t p = 0;
  if (t[0] == '@')
    p = 1;
  else if (!ParseQuoted(t, p, name))
    return;
  p = t.find_first_not_of(" \t", p);
  if (p == std::string_view::npos || t[p] != '=') return;
  p = t.find_first_not_of(" \t", p + 1);
  const std::string_view data = p == std::string_view::npos ? std::string_view() : t.substr(p);

  RegistryValue value;
  if (data.starts_with('"')) {
    size_t q = 0;
    std::string text;
    // Only spaces may follow the closing quote. The stored text gets its terminating NUL, so "ab"
    // becomes a, b, NUL.
    if (!ParseQuoted(data, q, text) || !TrimRight(data.substr(q)).empty()) return;
    value = {REG_SZ, text + '\0'};
  } else if (TrimRight(data) == "-") {
    key.values.erase(Fold(name));
    return;
  } else if (StartsWithText(data, "dword:")) {
    uint32_t v;
    // For example, "dword:0000002a" gives 42, stored little-endian as 2a 00 00 00.
    if (!ParseHex(Trim(data.substr(6)), 8, v)) return;
    value.type = REG_DWORD;
    for (int k = 0; k < 4; ++k) value.data += static_cast<char>(v >> (8 * k) & 0xFF);
  } else if (StartsWithText(data, "hex")) {
    size_t q = 3;
    uint32_t type = REG_BINARY;
    // An explicit type such as "hex(2):" gives REG_EXPAND_SZ; plain "hex:" gives REG_BINARY.
    if (q < data.size() && data[q] == '(') {
      const size_t close = data.find(')', q);
      if (close == std::string_view::npos || !ParseHex(data.substr(q + 1, close - q - 1), 8, type)) return;
      q = close + 1;
    }
    if (q >= data.size() || data[q] != ':') return;
    // A long list goes on over lines ending in a backslash; the next line is indented and
    // starts with a digit.
    std::string list(data.substr(q + 1));
    while (TrimRight(list).ends_with('\\') && i + 1 < lines.size()) {
      const std::string_view more = TrimLeft(lines[i + 1].text);
      // A following line that is blank, or that does not start with a hex digit, is not a
      // continuation, and joining stops there.
      if (more.empty() || HexValue(more[0]) < 0) break;
      list.resize(TrimRight(list).size() - 1);
      list += more;
      ++i;
    }
    std::string bytes;
    // Items are split at commas. For example, "01, 02," gives the bytes 01 02, and "hex:" alone
    // gives no bytes.
    for (size_t start = 0;;) {
      const size_t comma = std::min(list.find(',', start), list.size());
      const std::string_view item = Trim(std::string_view(list).substr(start, comma - start));
      const bool last = comma == list.size();
      uint32_t byte;
      if (item.empty() && last) break;  // "hex:" and a trailing comma
      // Any item that is not one or two hex digits drops the whole value.
      if (!ParseHex(item, 2, byte)) return;
      bytes += static_cast<char>(byte);
      if (last) break;
      start = comma + 1;
    }
    value.type = type;
    // Hex string data is read as UTF-16LE in version 5 files and as code page 1250 in REGEDIT4
    // files.
    if (IsStringType(type))
      value.data = format_ == Format::Version5 ? Utf16leToUtf8(bytes) : AnsiToUtf8(bytes);
    else
      value.data = std::move(bytes);
  } else {
    return;
  }
  std::string folded = Fold(name);
  // A later line with the same folded name replaces an earlier one. begin and next span all of the
  // value's lines, so SetValue replaces a continued value as a whole.
  key.values[folded] = Value{std::move(name), std::move(value), lines[first].begin, lines[i].next};
}

const RegFile::Key* RegFile::FindKey(std::string_view path) const {
  const auto it = keys_.find(Fold(Normalise(path)));
  return it == keys_.end() ? nullptr : &it->second;
}

bool RegFile::KeyExists(std::string_view path) const {
  const std::string folded = Fold(Normalise(path));
  if (folded.empty()) return false;
  if (keys_.count(folded)) return true;
  const std::string prefix = folded + '\\';
  // The map is sorted, so any subkey is the first entry at or after "path\". For example, a lone
  // section "A\B" makes "A" exist.
  const auto it = keys_.lower_bound(prefix);
  return it != keys_.end() && it->first.starts_with(prefix);
}

const RegistryValue* RegFile::FindValue(std::string_view path, std::string_view name) const {
  const Key* key = FindKey(path);
  if (!key) return nullptr;
  const auto it = key->values.find(Fold(name));
  return it == key->values.end() ? nullptr : &it->second.value;
}

std::string RegFile::Encode(std::string_view text) const {
  switch (encoding_) {
    case Encoding::Utf16le: return Utf8ToUtf16le(text);
    case Encoding::Ansi: return Utf8ToAnsi(text);
    case Encoding::Utf8: break;
  }
  return std::string(text);
}

std::string RegFile::ValueLine(std::string_view name, const RegistryValue& value) const {
  std::string line = name.empty() ? "@=" : Quote(name) + "=";
  const std::string& d = value.data;
  // The quoted form is used only for a REG_SZ with exactly one NUL, at its end, and no CR or LF.
  // Any other string is written as hex.
  if (value.type == REG_SZ && !d.empty() && d.find('\0') == d.size() - 1 && d.find_first_of("\r\n") == std::string::npos)
    return line + Quote(std::string_view(d).substr(0, d.size() - 1));
  if (value.type == REG_DWORD && d.size() == 4) {
    static const char digits[] = "0123456789abcdef";
    line += "dword:";
    // Bytes are written from last to first, so 2a 00 00 00 gives "dword:0000002a".
    for (int k = 3; k >= 0; --k) {
      const auto byte = static_cast<unsigned char>(d[k]);
      line += digits[byte >> 4];
      line += digits[byte & 0xF];
    }
    return line;
  }
  std::string bytes = d;
  // String data is encoded the way ParseValue decodes it. An Empty file becomes version 5 and so
  // takes UTF-16LE here.
  if (IsStringType(value.type)) bytes = format_ == Format::Regedit4 ? Utf8ToAnsi(d) : Utf8ToUtf16le(d);
  char buf[16];
  if (value.type == REG_BINARY) {
    line += "hex:";
  } else {
    std::snprintf(buf, sizeof buf, "hex(%x):", value.type);
    line += buf;
  }
  for (size_t k = 0; k < bytes.size(); ++k) {
    std::snprintf(buf, sizeof buf, k ? ",%02x" : "%02x", static_cast<unsigned char>(bytes[k]));
    line += buf;
  }
  return line;
}

std::string RegFile::DisplayPath(const std::string& normalised) const {
  // Levels that exist keep the letter case the file gives them.
  std::string out;
  size_t start = 0;
  while (start < normalised.size()) {
    const size_t end = std::min(normalised.find('\\', start), normalised.size());
    // Each prefix of the path is looked up, either as a key or as the start of a key's path. For
    // example, when the file holds only "[HKEY_LOCAL_MACHINE\Software\X]",
    // "HKEY_LOCAL_MACHINE\SOFTWARE\Y" comes out as "HKEY_LOCAL_MACHINE\Software\Y".
    const std::string folded = Fold(std::string_view(normalised).substr(0, end));
    auto it = keys_.find(folded);
    if (it == keys_.end()) {
      it = keys_.lower_bound(folded + '\\');
      if (it != keys_.end() && !it->first.starts_with(folded + '\\')) it = keys_.end();
    }
    const std::string& source = it == keys_.end() ? normalised : it->second.path;
    out.append(source, start, end - start);
    if (end < normalised.size()) out += '\\';
    start = end + 1;
  }
  return out;
}

std::string RegFile::SectionText(const std::string& path, std::string_view valueLine) {
  std::string text;
  if (format_ == Format::Empty) {
    text = std::string(kVersion5Header) + lineEnd_ + lineEnd_;
  } else {
    if (!lastLineTerminated_) text += lineEnd_;
    if (!lastLineBlank_) text += lineEnd_;
  }
  text += "[" + DisplayPath(path) + "]" + lineEnd_;
  if (!valueLine.empty()) text.append(valueLine).append(lineEnd_);
  text += lineEnd_;
  return Encode(text);
}

bool RegFile::CreateKey(std::string_view path) {
  const std::string normalised = Normalise(path);
  if (!Editable() || normalised.empty()) return false;
  // A key that exists, even one that exists only through its subkeys, leaves the bytes unchanged.
  if (KeyExists(normalised)) return true;
  bytes_ += SectionText(normalised, {});
  Parse();
  return true;
}

bool RegFile::SetValue(std::string_view path, std::string_view name, const RegistryValue& value) {
  const std::string normalised = Normalise(path);
  if (!Editable() || normalised.empty()) return false;
  const auto key = keys_.find(Fold(normalised));
  if (key == keys_.end()) {
    bytes_ += SectionText(normalised, ValueLine(name, value));
  } else if (const auto old = key->second.values.find(Fold(name)); old != key->second.values.end()) {
    // The value keeps the name as the file spells it.
    const Value& v = old->second;
    // The replacement spans all of the value's lines. Parse below rebuilds the offsets of the
    // values that follow.
    bytes_.replace(v.begin, v.next - v.begin, Encode(ValueLine(v.name, value) + lineEnd_));
  } else {
    // This case arises when the key's last line ends the file without a newline; one is written
    // before the new line.
    const std::string end = key->second.appendNeedsLineEnd ? lineEnd_ : std::string();
    bytes_.insert(key->second.appendAt, Encode(end + ValueLine(name, value) + lineEnd_));
  }
  Parse();
  return true;
}

}  // namespace selvar::platform
