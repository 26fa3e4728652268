#pragma once
// One column's correction with the journal: in one transaction, the key and the value of
// every row inside the range are read and written to the journal (on disk before anything
// changes), the UPDATE runs, and its row count must equal the rows journaled; otherwise the
// transaction is rolled back and a void line takes the rows back.
//
// Values are journaled exactly: a date as yyyy-mm-dd, a timestamp as yyyy-mm-dd hh:mm:ss with
// every fraction digit there is (trailing zeros left out), a value with a time-zone offset
// (timestamptz, datetimeoffset) as the server casts it to text, which keeps the offset;
// binary keys as bytes, other keys as the driver gives them as text.
#include <cstdint>
#include <memory>
#include <string>

#include "app/Journal.h"
#include <quorvel/framework/Exception.h>
#include <quorvel/odbc/TTableKey.h>

namespace quorvel {
class THdbc;
class THstmt;
}  // namespace quorvel

namespace selvar {

// The journal cannot be written: the run must stop.
class EJournal : public quorvel::Exception {
 public:
  using Exception::Exception;
};

class TJournaledColumn {
 public:
  TJournaledColumn(quorvel::THdbc& connection, TJournalWriter& journal);
  ~TJournaledColumn();

  // The statements it runs, for their options.
  quorvel::THstmt& Select() { return *select_; }
  quorvel::THstmt& Update() { return *update_; }

  // Corrects `place`'s column; `table` names the table in SQL text, `update` is the UPDATE to
  // run and `moved` the value it gives the column (MovedValue). Returns the rows moved.
  // Raises Exception with nothing changed when the table has no key or a row has a NULL key
  // ("no key to journal by") or the UPDATE's count differs ("rows changed during the run");
  // EJournal when the journal cannot be written; a failed statement's EODBC after rolling
  // back.
  int64_t Correct(const TJournalPlace& place, const std::string& table, const std::string& update,
                  const std::string& moved, const std::string& quote);

 private:
  // Reads the rows into the journal; returns their number.
  int64_t Journal(const TJournalPlace& place, const std::string& table, const std::string& moved,
                  const std::string& quote, uint64_t attempt, bool& written);
  const quorvel::TTableKey& KeyOf(const TJournalPlace& place);

  quorvel::THdbc& connection_;
  TJournalWriter& journal_;
  std::unique_ptr<quorvel::THstmt> select_, update_;
  TJournalPlace keyPlace_;  // the table whose key is known
  quorvel::TTableKey key_;
};

}  // namespace selvar
