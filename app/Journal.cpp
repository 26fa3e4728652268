/*
 * Writes and reads the journal's tab-separated lines. On the writing side, AppendField escapes
 * fields, AppendValue writes values, and TJournalRowStart escapes a row's fixed start once.
 * TJournalWriter then appends whole lines under a mutex to a file it created. TJournalReader takes
 * lines one by one through ParseJournalLine, which undoes the escapes and checks field counts; any
 * error becomes an Exception naming the file and the line.
 */
#include "app/Journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

#include "app/OutputFile.h"
#include <quorvel/framework/Exception.h>

namespace selvar {
using quorvel::Exception;

namespace {

constexpr std::string_view kMagic = "selvar-datefix journal";
constexpr std::string_view kFormat = "1";
// Longer lines are no journal's: a row holds names and a few values.
constexpr size_t kMaxLine = 1 << 20;
// The seven TJournalPlace fields, in the order AppendPlace writes them and ParseJournalLine reads
// them.
constexpr size_t kPlaceFields = 7;

const char kHex[] = "0123456789abcdef";

// Copies runs of plain bytes in one append and escapes only backslash, DEL and bytes below 0x20;
// bytes from 0x80 up pass unchanged. A tab between a and b becomes a\tb, and byte 0x01 becomes
// \x01, so no raw tab or line end ever reaches the output.
void AppendField(std::string& out, std::string_view field) {
  size_t plain = 0;  // the first character not yet appended
  for (size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (c >= 0x20 && c != 0x7f && c != '\\') continue;
    out.append(field, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(field, plain);
}

// Text is escaped as a field. Binary bytes go out as two lowercase hex digits each, so three bytes
// give "x:" followed by six digits.
void AppendValue(std::string& out, const TJournalValue& value) {
  if (!value.Binary) {
    out += "s:";
    AppendField(out, value.Bytes);
    return;
  }
  out += "x:";
  for (const char ch : value.Bytes) {
    const auto c = static_cast<unsigned char>(ch);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

void AppendPlace(std::string& out, const TJournalPlace& p) {
  for (const std::string* field : {&p.Company, &p.DataSource, &p.Server, &p.Database, &p.Schema, &p.Table, &p.Column}) {
    out += '\t';
    AppendField(out, *field);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes AppendField's escapes. It returns false for a backslash at the end, an unknown escape
// letter, or \x without two hex digits after it. find jumps over plain runs, and after an escape
// the loop's ++i steps past the escape's last character.
bool Unescape(std::string_view field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    const size_t escape = std::min(field.find('\\', i), field.size());
    out.append(field, i, escape - i);
    i = escape;
    if (i == field.size()) break;
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'x': {
        if (field.size() - i < 3) return false;
        const int high = HexDigit(field[i + 1]), low = HexDigit(field[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

bool ParseValue(std::string_view field, TJournalValue& value) {
  if (field.starts_with("s:")) {
    value.Binary = false;
    return Unescape(field.substr(2), value.Bytes);
  }
  // With the prefix counted, the length must be even so that every byte has two digits: "x:0a"
  // passes, "x:0a1" fails.
  if (!field.starts_with("x:") || field.size() % 2 != 0) return false;
  value.Binary = true;
  value.Bytes.clear();
  for (size_t i = 2; i < field.size(); i += 2) {
    const int high = HexDigit(field[i]), low = HexDigit(field[i + 1]);
    if (high < 0 || low < 0) return false;
    value.Bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

// from_chars accepts no sign or spaces, and the whole field must be consumed. So "12" passes,
// while "12a", an empty field, or a value above 2^64−1 fails.
bool ParseNumber(std::string_view field, uint64_t& value) {
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  return !field.empty() && ec == std::errc() && end == field.data() + field.size();
}

// n tabs give n + 1 fields, so even an empty line yields one empty field and f[0] always exists.
std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t at; (at = text.find('\t', start)) != std::string_view::npos; start = at + 1)
    fields.push_back(text.substr(start, at - start));
  fields.push_back(text.substr(start));
  return fields;
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

// The magic text is written as it is. The format, version and start time follow as escaped fields,
// making the four fields the parser expects.
std::string JournalHeaderLine(std::string_view version, std::string_view started) {
  std::string line(kMagic);
  for (std::string_view field : {kFormat, version, started}) {
    line += '\t';
    AppendField(line, field);
  }
  return line + "\n";
}

// The kind, attempt, escaped place and key count are built once. Each key name is escaped into
// keyNames_, so AppendLine reuses it on every row of the attempt.
TJournalRowStart::TJournalRowStart(uint64_t attempt, const TJournalPlace& place,
                                   const std::vector<std::string>& keyNames) {
  text_ = "row\t" + std::to_string(attempt);
  AppendPlace(text_, place);
  text_ += '\t';
  text_ += std::to_string(keyNames.size());
  for (const std::string& name : keyNames) {
    keyNames_.emplace_back();
    AppendField(keyNames_.back(), name);
  }
}

// `keys` needs one value per key name. The line then has 9 + 1 + 2n + 2 fields, for example 14 for
// one key.
void TJournalRowStart::AppendLine(std::string& out, const std::vector<TJournalValue>& keys, const TJournalValue& old,
                                  const TJournalValue& moved) const {
  out += text_;
  for (size_t i = 0; i < keyNames_.size(); ++i) {
    out += '\t';
    out += keyNames_[i];
    out += '\t';
    AppendValue(out, keys[i]);
  }
  out += '\t';
  AppendValue(out, old);
  out += '\t';
  AppendValue(out, moved);
  out += '\n';
}

void AppendJournalRowLine(std::string& out, uint64_t attempt, const TJournalPlace& place,
                          const std::vector<std::string>& keyNames, const std::vector<TJournalValue>& keys,
                          const TJournalValue& old, const TJournalValue& moved) {
  TJournalRowStart(attempt, place, keyNames).AppendLine(out, keys, old, moved);
}

std::string JournalVoidLine(uint64_t attempt, const TJournalPlace& place, std::string_view reason) {
  std::string line = "void\t" + std::to_string(attempt);
  AppendPlace(line, place);
  line += '\t';
  AppendField(line, reason);
  return line + "\n";
}

std::string ParseJournalLine(std::string_view text, TJournalLine& line) {
  const std::vector<std::string_view> f = Split(text);
  if (f[0] == kMagic) {
    if (f.size() != 4) return "a header has 4 fields, this line " + std::to_string(f.size());
    if (f[1] != kFormat) return "journal format " + std::string(f[1]) + " is not known";
    line.Kind = TJournalLine::Header;
    if (!Unescape(f[2], line.Version) || !Unescape(f[3], line.Started)) return "a field has a bad escape";
    return {};
  }
  const bool row = f[0] == "row";
  if (!row && f[0] != "void") return "the line is no header, row or void line";
  const size_t fixed = 2 + kPlaceFields;
  if (f.size() < fixed + 1) return "too few fields";
  if (!ParseNumber(f[1], line.Attempt)) return "the attempt is no number";
  TJournalPlace& p = line.Place;
  std::string* place[] = {&p.Company, &p.DataSource, &p.Server, &p.Database, &p.Schema, &p.Table, &p.Column};
  for (size_t i = 0; i < kPlaceFields; ++i)
    if (!Unescape(f[2 + i], *place[i])) return "a field has a bad escape";
  if (!row) {
    if (f.size() != fixed + 1) return "a void line has " + std::to_string(fixed + 1) + " fields, this line " +
                                      std::to_string(f.size());
    line.Kind = TJournalLine::Void;
    return Unescape(f[fixed], line.Reason) ? std::string() : "a field has a bad escape";
  }
  uint64_t keys = 0;
  if (!ParseNumber(f[fixed], keys) || keys == 0) return "the key count is no number above 0";
  // The first test bounds keys by the fields actually present before 2 * keys is formed, so a huge
  // count cannot wrap. The total must then be 9 + 1 + 2 * keys + 2: one key gives 14 fields.
  if (keys > (f.size() - fixed) / 2 || f.size() != fixed + 1 + 2 * keys + 2)
    return "a row with " + std::string(f[fixed]) + " key columns has " + std::to_string(fixed + 3 + 2 * keys) +
           " fields, this line " + std::to_string(f.size());
  line.Kind = TJournalLine::Row;
  line.KeyNames.resize(keys);
  line.Keys.resize(keys);
  for (size_t k = 0; k < keys; ++k) {
    if (!Unescape(f[fixed + 1 + 2 * k], line.KeyNames[k]) || line.KeyNames[k].empty())
      return "key column " + std::to_string(k + 1) + " has no valid name";
    if (!ParseValue(f[fixed + 2 + 2 * k], line.Keys[k])) return "key value " + std::to_string(k + 1) + " is not valid";
  }
  // Row lines need a table and a column; void lines are not checked for them.
  if (p.Table.empty() || p.Column.empty()) return "the table or the column is empty";
  if (!ParseValue(f[f.size() - 2], line.Old) || !ParseValue(f[f.size() - 1], line.Moved))
    return "the old or the moved value is not valid";
  return {};
}

// --- Writer ---

TJournalWriter::TJournalWriter(const std::string& path, std::string_view version) : path_(path) {
  // O_EXCL makes the open fail when the file already exists, O_APPEND puts every write at the end,
  // and 0600 limits access to the owner. An empty path is reported as ENOENT.
  fd_ = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) throw OutputFileError("journal", path, path.empty() ? ENOENT : errno);
  // The header is synced, so the file and its header are on disk before any row is written.
  Write(JournalHeaderLine(version, UtcNow()), true);
}

TJournalWriter::~TJournalWriter() {
  if (fd_ >= 0) ::close(fd_);
}

uint64_t TJournalWriter::NewAttempt() {
  std::lock_guard lock(mutex_);
  return ++attempts_;
}

// Loops because write may take only part of the text, and retries on EINTR. On any other error,
// the bytes this call already wrote sit at the end of the file, thanks to O_APPEND and the mutex.
// Truncating by `done` therefore leaves only whole lines.
void TJournalWriter::Write(std::string_view lines, bool sync) {
  std::lock_guard lock(mutex_);
  size_t done = 0;
  while (done < lines.size()) {
    const ssize_t n = ::write(fd_, lines.data() + done, lines.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (errno != EINTR) {
      // A line cut here would be read back as a damaged line: cut the file to whole lines.
      const int error = errno;
      const off_t end = ::lseek(fd_, 0, SEEK_END);
      if (end >= static_cast<off_t>(done)) (void)::ftruncate(fd_, end - static_cast<off_t>(done));
      throw OutputFileError("journal", path_, error);
    }
  }
  if (sync && ::fdatasync(fd_) != 0) throw OutputFileError("journal", path_, errno);
}

// --- Reader ---

TJournalReader::TJournalReader(const std::string& path) : path_(path), in_(path, std::ios::binary) {
  if (!in_) throw Exception("Cannot read the journal " + path + ": " + std::strerror(errno) + ".");
  std::string text;
  if (!ReadLine(text)) Fail(cut_ ? "the header line is cut" : "the journal is empty");
  const std::string wrong = ParseJournalLine(text, header_);
  if (!wrong.empty() || header_.Kind != TJournalLine::Header)
    Fail(wrong.empty() ? "the first line is no journal header" : wrong);
}

// getline sets eof only when the text ran out before a line end, so eof after a successful read
// means the last line was cut. number_ counts that cut line as well.
bool TJournalReader::ReadLine(std::string& text) {
  if (!std::getline(in_, text)) return false;
  ++number_;
  if (in_.eof()) {
    // No line end: the last line was cut while it was written.
    cut_ = true;
    return false;
  }
  // A line over 1 << 20 bytes (1 048 576) ends the read with an exception instead of being
  // returned.
  if (text.size() > kMaxLine) Fail("the line is longer than " + std::to_string(kMaxLine) + " bytes");
  return true;
}

bool TJournalReader::Next(TJournalLine& line) {
  if (!ReadLine(text_)) return false;
  const std::string wrong = ParseJournalLine(text_, line);
  if (!wrong.empty()) Fail(wrong);
  if (line.Kind == TJournalLine::Header) Fail("a second header");
  return true;
}

void TJournalReader::Fail(const std::string& reason) const {
  throw Exception("Journal " + path_ + ", line " + std::to_string(number_) + ": " + reason + ".");
}

}  // namespace selvar
