#pragma once
// The journal of a run: every value the run moves, written before its change is committed, so
// that an undo can put it back. A text file of lines, one field after another separated by a
// tab:
//   selvar-datefix journal  1  <tool version>  <start time, UTC>
//   row  <attempt> <company> <data source> <server> <database> <schema> <table> <column>
//        <key count n> n x (<key column> <key value>) <old value> <moved value>
//   void <attempt> <company> <data source> <server> <database> <schema> <table> <column> <reason>
// An attempt is one column's transaction; a void line takes back the rows its attempt wrote
// (the UPDATE failed or was rolled back). Fields keep their bytes, with "\\", tab, line
// ends and other control bytes escaped ("\\\\", "\\t", "\\n", "\\r", "\\xHH"). A value is "s:"
// and its text, or "x:" and its bytes in hexadecimal.
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace selvar {

// Where a journaled value lives: the run's target (the data source, or server and
// database), the table and the column, and the names of the key that finds its rows.
struct TJournalPlace {
  std::string Company;
  std::string DataSource;  // empty unless the target was a data source
  std::string Server;
  std::string Database;
  std::string Schema;
  std::string Table;
  std::string Column;
  bool operator==(const TJournalPlace&) const = default;
};

struct TJournalValue {
  bool Binary = false;  // bytes, not text
  std::string Bytes;
  bool operator==(const TJournalValue&) const = default;
};

struct TJournalLine {
  enum TKind { Header, Row, Void } Kind = Header;
  std::string Version;    // Header: the tool's version
  std::string Started;    // Header: the start time
  uint64_t Attempt = 0;   // Row, Void
  TJournalPlace Place;    // Row, Void
  std::vector<std::string> KeyNames;  // Row
  std::vector<TJournalValue> Keys;    // Row, one per key name
  TJournalValue Old, Moved;           // Row
  std::string Reason;                 // Void
};

// The lines, each ending in a line end.
std::string JournalHeaderLine(std::string_view version, std::string_view started);
// The row lines of one attempt share their start (attempt, place, key names), escaped once.
class TJournalRowStart {
 public:
  TJournalRowStart(uint64_t attempt, const TJournalPlace& place, const std::vector<std::string>& keyNames);
  // A row line of the attempt; `keys` in the order of the key names.
  void AppendLine(std::string& out, const std::vector<TJournalValue>& keys, const TJournalValue& old,
                  const TJournalValue& moved) const;

 private:
  std::string text_;                    // kind, attempt, place and key count
  std::vector<std::string> keyNames_;  // escaped
};
void AppendJournalRowLine(std::string& out, uint64_t attempt, const TJournalPlace& place,
                          const std::vector<std::string>& keyNames, const std::vector<TJournalValue>& keys,
                          const TJournalValue& old, const TJournalValue& moved);
std::string JournalVoidLine(uint64_t attempt, const TJournalPlace& place, std::string_view reason);

// Parses one line (without its line end). Returns an empty text, or what is wrong with it;
// `line` is only whole when nothing is.
std::string ParseJournalLine(std::string_view text, TJournalLine& line);

// Appends to a new journal file; safe to share between threads.
class TJournalWriter {
 public:
  // Creates `path`, which must not exist, and writes the header. Raises Exception naming the
  // file and the reason.
  TJournalWriter(const std::string& path, std::string_view version);
  ~TJournalWriter();
  TJournalWriter(const TJournalWriter&) = delete;
  TJournalWriter& operator=(const TJournalWriter&) = delete;

  const std::string& Path() const { return path_; }
  // A number for the next column's attempt, unique in the journal.
  uint64_t NewAttempt();
  // Appends whole lines at once: another thread's lines come before or after them. With
  // `sync`, returns once the file's contents are on disk. Raises Exception on failure.
  void Write(std::string_view lines, bool sync = false);

 private:
  std::string path_;
  int fd_ = -1;
  std::mutex mutex_;
  uint64_t attempts_ = 0;
};

// Reads a journal line by line. A malformed line raises Exception naming the file and the
// line; a last line without its line end (a run killed while writing it) is left out and
// told by CutLastLine.
class TJournalReader {
 public:
  // Raises Exception when the file cannot be opened or does not begin with a header.
  explicit TJournalReader(const std::string& path);
  // The next row or void line; false at the end.
  bool Next(TJournalLine& line);
  // The number of the line Next returned last, from 1.
  uint64_t LineNumber() const { return number_; }
  bool CutLastLine() const { return cut_; }
  const TJournalLine& HeaderLine() const { return header_; }

 private:
  bool ReadLine(std::string& text);
  [[noreturn]] void Fail(const std::string& reason) const;

  std::string path_;
  std::ifstream in_;
  uint64_t number_ = 0;
  bool cut_ = false;
  TJournalLine header_;
  std::string text_;
};

}  // namespace selvar
