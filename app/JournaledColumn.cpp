#include "app/JournaledColumn.h"

#include <sqlext.h>

#include <optional>

#include "app/ColumnOutcome.h"
#include "app/CorrectionStatement.h"
#include "app/JournalStatement.h"
#include <quorvel/framework/Text.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TTransaction.h>

namespace selvar {
using namespace quorvel;

namespace {

// Lines are handed to the journal in blocks of about this size: memory stays flat however
// many rows a column has.
constexpr size_t kBlock = 1 << 20;

enum class TValueKind { Text, Binary, Date, TimeStamp };

TValueKind KindOf(THstmt& stmt, int column) {
  switch (stmt.ColCType(column)) {
    case SQL_C_BINARY: return TValueKind::Binary;
    case SQL_C_TYPE_DATE: return TValueKind::Date;
    case SQL_C_TYPE_TIMESTAMP: return TValueKind::TimeStamp;
    default: return TValueKind::Text;
  }
}

// `value` in decimal, with leading zeros up to `width` digits.
void AppendDigits(std::string& out, unsigned value, size_t width) {
  char digits[10];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(width > n ? width - n : 0, '0');
  while (n > 0) out += digits[--n];
}

// yyyy-mm-dd, or yyyy-mm-dd hh:mm:ss with the fraction's digits up to the last that is not 0.
void DateTimeText(const TSqlTimeStamp& ts, bool withTime, std::string& text) {
  text.clear();
  if (ts.year < 0) text += '-';
  AppendDigits(text, static_cast<unsigned>(ts.year < 0 ? -ts.year : ts.year), ts.year < 0 ? 3 : 4);
  text += '-';
  AppendDigits(text, ts.month, 2);
  text += '-';
  AppendDigits(text, ts.day, 2);
  if (!withTime) return;
  text += ' ';
  AppendDigits(text, ts.hour, 2);
  text += ':';
  AppendDigits(text, ts.minute, 2);
  text += ':';
  AppendDigits(text, ts.second, 2);
  if (ts.fraction == 0) return;
  text += '.';
  AppendDigits(text, ts.fraction, 9);
  while (text.back() == '0') text.pop_back();
}

// Reads a value; false for NULL.
bool ReadValue(const TRow& row, int column, TValueKind kind, TJournalValue& value) {
  value.Binary = kind == TValueKind::Binary;
  if (kind == TValueKind::Date || kind == TValueKind::TimeStamp) {
    const std::optional<TSqlTimeStamp> ts = row.Get<std::optional<TSqlTimeStamp>>(column);
    if (ts) DateTimeText(*ts, kind == TValueKind::TimeStamp, value.Bytes);
    return ts.has_value();
  }
  std::optional<std::string> text = row.Get<std::optional<std::string>>(column);
  if (text) value.Bytes = std::move(*text);
  return text.has_value();
}

// A type whose values carry a time-zone offset, which a timestamp read loses.
bool HasOffset(THstmt& stmt, int column) {
  char name[128] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLColAttribute(stmt.Handle(), static_cast<SQLUSMALLINT>(column), SQL_DESC_TYPE_NAME, name,
                                     sizeof name, &length, nullptr)))
    return false;
  const std::string type = LowerCase(name);
  return type == "timestamptz" || type == "datetimeoffset" || type.find("with time zone") != std::string::npos;
}

}  // namespace

TJournaledColumn::TJournaledColumn(THdbc& connection, TJournalWriter& journal)
    : connection_(connection), journal_(journal), select_(std::make_unique<THstmt>()), update_(std::make_unique<THstmt>()) {
  select_->SetHdbc(&connection);
  select_->SetStringTrimming(stTrimNone);
  update_->SetHdbc(&connection);
}

TJournaledColumn::~TJournaledColumn() = default;

const TTableKey& TJournaledColumn::KeyOf(const TJournalPlace& place) {
  if (keyPlace_.Table.empty() || place.Database != keyPlace_.Database || place.Server != keyPlace_.Server ||
      place.DataSource != keyPlace_.DataSource || place.Schema != keyPlace_.Schema || place.Table != keyPlace_.Table) {
    key_ = FindTableKey(connection_, place.Schema, place.Table);
    keyPlace_ = place;
  }
  return key_;
}

int64_t TJournaledColumn::Correct(const TJournalPlace& place, const std::string& table, const std::string& update,
                                  const std::string& moved, const std::string& quote) {
  if (KeyOf(place).Kind == TTableKeyKind::None) throw Exception("no key to journal by");
  const uint64_t attempt = journal_.NewAttempt();
  bool written = false;
  TTransaction transaction(connection_);
  int64_t rows = 0;
  try {
    rows = Journal(place, table, moved, quote, attempt, written);
    update_->Close();
    update_->SetSQL(update);
    update_->Execute();
    const int64_t changed = update_->NumRowsAffected();
    update_->Close();
    if (changed != rows) throw Exception("rows changed during the run");
  } catch (const std::exception& e) {
    // Never committed: the rows keep their values, and the journal says so. A connection
    // that is gone has rolled back on the server.
    try {
      select_->Close();
      update_->Close();
      transaction.Rollback();
    } catch (const Exception&) {
    }
    try {
      if (written) journal_.Write(JournalVoidLine(attempt, place, "not committed: " + OneLine(e.what())));
    } catch (const Exception&) {
      // The next column's rows cannot be written either, which stops the run.
    }
    throw;
  }
  // A failed commit is not voided: whether it took effect is unknown, and an undo restores
  // only values that still hold what the run gave them.
  transaction.Commit();
  return rows;
}

int64_t TJournaledColumn::Journal(const TJournalPlace& place, const std::string& table, const std::string& moved,
                                  const std::string& quote, uint64_t attempt, bool& written) {
  const std::vector<std::string>& keys = key_.Columns;
  const int n = static_cast<int>(keys.size());
  THstmt& select = *select_;
  select.Close();
  select.SetSQL(JournalSelectStatement(table, keys, place.Column, moved, quote, false));
  select.Execute();
  if (HasOffset(select, n + 1)) {
    select.Close();
    select.SetSQL(JournalSelectStatement(table, keys, place.Column, moved, quote, true));
    select.Execute();
  }
  std::vector<TValueKind> kinds;
  for (int k = 1; k <= n + 2; ++k) kinds.push_back(KindOf(select, k));
  std::vector<TJournalValue> keyValues(keys.size());
  TJournalValue old, movedValue;
  const TJournalRowStart start(attempt, place, keys);
  std::string block;
  int64_t rows = 0;
  const auto write = [&](bool sync) {
    try {
      journal_.Write(block, sync);
    } catch (const Exception& e) {
      throw EJournal(e.Message());
    }
    written = written || !block.empty();
    block.clear();
  };
  for (const TRow& row : select.Rows()) {
    for (int k = 0; k < n; ++k)
      if (!ReadValue(row, k + 1, kinds[static_cast<size_t>(k)], keyValues[static_cast<size_t>(k)]))
        throw Exception("no key to journal by");
    ReadValue(row, n + 1, kinds[static_cast<size_t>(n)], old);
    ReadValue(row, n + 2, kinds[static_cast<size_t>(n + 1)], movedValue);
    start.AppendLine(block, keyValues, old, movedValue);
    ++rows;
    if (block.size() >= kBlock) write(false);
  }
  select.Close();
  write(true);
  return rows;
}

}  // namespace selvar
