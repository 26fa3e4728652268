// THstmt: row operations. A buffered row goes back to the database through the driver's
// positioned operations (SQLBulkOperations, SQLSetPos) where the cursor offers them, or
// through INSERT, UPDATE, DELETE and SELECT statements generated from the result's metadata
// and run on four auxiliary statements.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/PositionedOperations.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/WrittenTableName.h>

namespace quorvel {

namespace {

size_t AuxIndex(TRowOperation op) {
  switch (op) {
    case roInsert:
      return 0;
    case roUpdate:
      return 1;
    case roDelete:
      return 2;
    default:
      return 3;
  }
}

// A generated name is left as it is when it is an expression rather than a name.
bool IsExpression(std::string_view name) {
  const std::string upper = UpperCase(name);
  return upper.find(" AS ") != std::string::npos || upper.find("{FN ") != std::string::npos ||
         upper.find('(') != std::string::npos;
}

// One identifier in the driver's quote characters, embedded quotes doubled; one that is
// quoted already stays as it is.
std::string QuoteOne(std::string_view name, const std::string& quote) {
  if (quote.empty() || quote == " ") {
    // A driver that cannot quote: only names that need it get double quotes.
    if (name.find('"') == std::string_view::npos &&
        name.find_first_of(" $") != std::string_view::npos)
      return "\"" + std::string(name) + "\"";
    return std::string(name);
  }
  if (name.size() >= 2 * quote.size() && name.starts_with(quote) && name.ends_with(quote))
    return std::string(name);
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') return std::string(name);
  std::string out = quote;
  for (size_t i = 0; i < name.size();) {
    if (name.substr(i).starts_with(quote)) {
      out += quote;
      out += quote;
      i += quote.size();
    } else {
      out += name[i++];
    }
  }
  return out + quote;
}

// Each part quoted.
std::string QuoteQualified(std::string_view name, const std::string& quote) {
  std::string out;
  for (std::string_view part : NameParts(name, quote))
    out += (out.empty() ? "" : ".") + QuoteOne(part, quote);
  return out;
}

}  // namespace

// The row operations of one statement; a friend that works on its buffers.
class RowOperations {
 public:
  explicit RowOperations(THstmt& s) : s_(s) {}
  ~RowOperations() { Unbind(false); }

  void Run(TRowOperation op, const TConfirmEvent& confirm, const char* message);
  void FindTarget();
  void FindKey();
  // A written table name as the catalog spells it; looked up once until the statement closes.
  std::string Spelled(const std::string& written);

 private:
  // A long column bound for one positioned operation: an indicator array of its own and,
  // when the value is sent whole for a row after the first, a buffer that puts it where the
  // driver looks for that row.
  struct LongBinding {
    size_t index;
    SQLLEN first;  // the column's first indicator, given back afterwards
    std::unique_ptr<SQLLEN[]> indicator;
    std::unique_ptr<char[]> layout;
  };

  SQLUINTEGER PositionedView() const { return positioned_; }
  SQLUINTEGER CursorView() const { return s_.skipByCursor_ ? 0 : s_.cursorCaps_; }
  TColumnRec& Col(size_t index) { return s_.cols_[index]; }
  // A long column keeps its one indicator in the first element.
  SQLLEN& Indicator(size_t index, int row) {
    TColumnRec& c = s_.cols_[index];
    return c.indicator[c.isLong ? 0 : static_cast<size_t>(row - 1)];
  }
  // A long column's stream holds the value of this row (read or written since the fetch).
  bool LongKnown(const TColumnRec& c, int row) const { return c.HoldsLong(row, s_.fetches_); }
  // Written in INSERT and UPDATE lists: not ignored for the row, and holding its value (a
  // long value that was never read is left as it is rather than overwritten).
  bool Writable(size_t index, int row) {
    const TColumnRec& c = Col(index);
    return Indicator(index, row) != SQL_COLUMN_IGNORE && (c.isLong ? LongKnown(c, row) : !!c.value);
  }
  bool NoRowsIsError(TNoRowsAffectedFlag flag) const { return (s_.noRowsAffected_ & flag) != 0; }
  void RaiseNoRows() { s_.CheckRetCode(SQL_NO_DATA); }

  void Single(TRowOperation op, int row);
  void MarkReadOnly(int row, std::vector<std::pair<size_t, SQLLEN>>& saved);

  // Positioned operations.
  void Positioned(TRowOperation op, int row, TNoRowsAffectedFlag flag);
  bool CursorConflict();
  void BindLong(int row, int slot);
  void MoveRowToFirst(int row);
  void Unbind(bool checked);
  void RereadLongValues(int row);

  // Generated statements.
  std::string Quote(std::string_view name) const {
    return IsExpression(name) ? std::string(name) : QuoteOne(name, quote_);
  }
  std::string TableText();
  std::string KeyCondition();
  std::string Generate(TRowOperation op, int row, bool& keyed);
  THstmt& Aux(TRowOperation op);
  void Prepare(THstmt& aux, std::string text);
  void Generated(TRowOperation op, int row, TNoRowsAffectedFlag flag);
  void BindValue(THstmt& aux, bool rebind, size_t index, int row, SQLUSMALLINT number,
                 bool keyPart);
  void CopyRefreshed(THstmt& aux, int row);

  THstmt& s_;
  SQLUINTEGER positioned_ = 0;  // the statement's PositionedOperations
  std::string quote_;
  // Bindings of one positioned operation, undone by Unbind.
  std::vector<LongBinding> longs_;
  int movedRow_ = 0;  // the row an insert moved into the first row; 0 when none
  SQLULEN arraySize_ = 1;
  SQLUSMALLINT firstStatus_ = 0;
  std::string firstValues_;  // the first row's own values meanwhile
  std::vector<SQLLEN> firstIndicators_;
};

// --- Entry points ---

void THstmt::Insert() {
  Trace("THstmt.Insert");
  RowOperations(*this).Run(roInsert, OnInsert, "Insert row(s)?");
}

void THstmt::Update() {
  Trace("THstmt.Update");
  RowOperations(*this).Run(roUpdate, OnUpdate, "Update row(s)?");
}

void THstmt::Delete() {
  Trace("THstmt.Delete");
  RowOperations(*this).Run(roDelete, OnDelete, "Delete row(s)?");
}

void THstmt::Refresh() {
  Trace("THstmt.Refresh");
  RowOperations(*this).Run(roRefresh, OnRefresh, "Refresh row(s)?");
}

void THstmt::SetColPrimary(int column, bool flag) {
  Trace("THstmt.SetColPrimary");
  if (TColumnRec* c = Col(column)) c->primary = flag;
}

std::string THstmt::PrimaryCols() {
  Trace("THstmt.PrimaryCols");
  RowOperations(*this).FindKey();
  std::string text;
  for (size_t i = 0; i < cols_.size(); ++i)
    if (cols_[i].primary) text += colNames_[static_cast<int>(i)] + ";";
  return text;
}

std::string THstmt::TargetTableName() {
  Trace("THstmt.TargetTableName");
  RowOperations(*this).FindTarget();
  return targetName_;
}

SQLUINTEGER THstmt::PositionedOperations() {
  Trace("THstmt.PositionedOperations");
  Init();
  const SQLUINTEGER operations =
      SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_POS_REFRESH | SQL_CA1_BULK_ADD;
  if (skipByPosition_ || !(cursorCaps_ & operations)) return 0;
  return cursorCaps_ & operations &
         ~UnsoundPositionedOperations(hdbc_->GetInfoString(SQL_DRIVER_NAME));
}

std::string THstmt::CursorName() {
  Trace("THstmt.CursorName");
  Init();
  SQLCHAR name[256] = {0};
  SQLSMALLINT length = 0;
  CheckRetCode(SQLGetCursorName(handle_, name, sizeof name, &length));
  const char* text = reinterpret_cast<const char*>(name);
  return std::string(text, strnlen(text, sizeof name - 1));
}

// --- Target table and key ---

void RowOperations::FindTarget() {
  s_.targetOwner_.clear();
  s_.targetName_.clear();
  s_.targetQualified_ = false;
  std::string given = Trim(s_.targetTable_);
  if (!given.empty()) {
    s_.targetName_ = Spelled(given);
    s_.targetQualified_ = true;
    return;
  }
  s_.Col(0);
  auto attribute = [this](SQLUSMALLINT field, std::string& out) {
    SQLCHAR buffer[256] = {0};
    SQLSMALLINT length = 0;
    SQLRETURN rc = s_.StoreRetCode(
        SQLColAttribute(s_.handle_, 1, field, buffer, sizeof buffer, &length, nullptr));
    const char* text = reinterpret_cast<const char*>(buffer);
    if (s_.Ok(rc)) out = Trim(std::string_view(text, strnlen(text, sizeof buffer - 1)));
    return s_.Ok(rc);
  };
  attribute(SQL_DESC_SCHEMA_NAME, s_.targetOwner_);
  bool named = attribute(SQL_DESC_TABLE_NAME, s_.targetName_);
  if (named && s_.targetName_.empty()) {
    // The first name after FROM in the statement's text.
    std::string text = s_.sql_;
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; },
        ' ');
    size_t from = UpperCase(text).find(" FROM ");
    if (from != std::string::npos) {
      std::string rest = Trim(std::string_view(text).substr(from + 6));
      size_t end = 0;
      bool quoted = false;
      for (; end < rest.size(); ++end) {
        if (rest[end] == '"') quoted = !quoted;
        if (rest[end] == ' ' && !quoted) break;
      }
      s_.targetName_ = Spelled(rest.substr(0, end));
      s_.targetOwner_.clear();
      s_.targetQualified_ = true;
    }
  }
  if (!named || s_.targetName_.empty())
    throw EQuorvel("Unable to determine table name:  set TargetTable property.");
}

std::string RowOperations::Spelled(const std::string& written) {
  if (written.empty() || IsExpression(written)) return written;
  if (s_.targetWritten_ != written) {
    s_.targetSpelling_ = CatalogSpelling(*s_.hdbc_, written);
    s_.targetWritten_ = written;
  }
  return s_.targetSpelling_;
}

void RowOperations::FindKey() {
  s_.Col(0);
  for (const TColumnRec& c : s_.cols_)
    if (c.primary) return;
  FindTarget();
  THstmt temp;
  temp.SetName(s_.Name());
  temp.SetHdbc(s_.hdbc_);
  std::string owner = s_.targetOwner_, table = s_.targetName_;
  if (s_.targetQualified_) {
    // A written name: its last two parts, without quotes.
    const std::string quote = s_.hdbc_->GetInfoString(SQL_IDENTIFIER_QUOTE_CHAR);
    const std::vector<std::string_view> parts = NameParts(table, quote);
    owner = parts.size() > 1 ? Unquoted(parts[parts.size() - 2], quote) : std::string();
    table = Unquoted(parts.back(), quote);
  }
  auto text = [](std::string& t) { return reinterpret_cast<SQLCHAR*>(t.data()); };
  auto length = [](const std::string& t) { return static_cast<SQLSMALLINT>(t.size()); };
  SQLCHAR* ownerText = owner.empty() ? nullptr : text(owner);
  temp.CheckRetCode(SQLSpecialColumns(temp.Handle(), SQL_BEST_ROWID, nullptr, 0, ownerText,
                                      length(owner), text(table), length(table),
                                      SQL_SCOPE_CURROW, SQL_NULLABLE));
  bool marked = false;
  while (temp.FetchNext())
    if (temp.ColInteger(8) != SQL_PC_PSEUDO) {
      s_.SetColPrimary(s_.ColByName(temp.ColString(2)), true);
      marked = true;
    }
  if (marked) return;
  temp.Close();
  temp.CheckRetCode(SQLPrimaryKeys(temp.Handle(), nullptr, 0, ownerText, length(owner),
                                   text(table), length(table)));
  while (temp.FetchNext()) s_.SetColPrimary(s_.ColByName(temp.ColString(4)), true);
}

// --- The loop over the row set ---

void RowOperations::Run(TRowOperation op, const TConfirmEvent& confirm, const char* message) {
  s_.Init();
  if (confirm && !confirm(&s_, message)) return;
  s_.Col(0);
  positioned_ = s_.PositionedOperations();
  if (s_.rowSetSize_ > 1 && s_.rowsFetched_ != 0) {
    const size_t rows = std::min<size_t>(s_.rowsFetched_, s_.boundRows_);
    for (size_t r = 1; r <= rows; ++r)
      if ((s_.rowFlags_[r - 1] & 15) == op) Single(op, static_cast<int>(r));
  } else {
    Single(op, 1);
  }
}

void RowOperations::Single(TRowOperation op, int row) {
  switch (op) {
    case roInsert:
      if (PositionedView() & SQL_CA1_BULK_ADD)
        Positioned(op, row, nrByInsert);
      else
        Generated(op, row, nrByInsert);
      break;
    case roUpdate: {
      // Read-only columns are left out for this operation.
      std::vector<std::pair<size_t, SQLLEN>> saved;
      MarkReadOnly(row, saved);
      auto restore = [&] {
        for (auto& [index, value] : saved) Indicator(index, row) = value;
      };
      try {
        if (PositionedView() & SQL_CA1_POS_UPDATE)
          Positioned(op, row, nrByUpdate);
        else
          Generated(op, row, nrByUpdate);
      } catch (...) {
        restore();
        throw;
      }
      restore();
      break;
    }
    case roDelete:
      if (PositionedView() & SQL_CA1_POS_DELETE)
        Positioned(op, row, nrByDelete);
      else
        Generated(op, row, nrByDelete);
      break;
    case roRefresh:
      if (PositionedView() & SQL_CA1_POS_REFRESH)
        Positioned(op, row, nrByRefresh);
      else
        Generated(op, row, nrByRefresh);
      break;
  }
}

void RowOperations::MarkReadOnly(int row, std::vector<std::pair<size_t, SQLLEN>>& saved) {
  for (size_t i = 0; i < s_.cols_.size(); ++i) {
    SQLLEN updatable = SQL_ATTR_READWRITE_UNKNOWN;
    SQLRETURN rc = s_.StoreRetCode(SQLColAttribute(s_.handle_, static_cast<SQLUSMALLINT>(i + 1),
                                                   SQL_DESC_UPDATABLE, nullptr, 0, nullptr,
                                                   &updatable));
    if (s_.Ok(rc) && updatable == SQL_ATTR_READONLY) {
      saved.emplace_back(i, Indicator(i, row));
      Indicator(i, row) = SQL_COLUMN_IGNORE;
    }
  }
}

// --- Positioned operations ---

void RowOperations::Positioned(TRowOperation op, int row, TNoRowsAffectedFlag flag) {
  SQLRETURN rc = SQL_SUCCESS;
  if (op == roInsert) {
    if (s_.boundRows_ > 1) MoveRowToFirst(row);
    BindLong(row, 1);
    rc = SQLBulkOperations(s_.handle_, SQL_ADD);
  } else {
    if (op == roUpdate) BindLong(row, row);
    const SQLUSMALLINT operation = op == roUpdate   ? SQL_UPDATE
                                   : op == roDelete ? SQL_DELETE
                                                    : SQL_REFRESH;
    rc = SQLSetPos(s_.handle_, static_cast<SQLSETPOSIROW>(row), operation, SQL_LOCK_NO_CHANGE);
  }
  // The records are read before anything else is called on the handle.
  if (rc == SQL_NEED_DATA) {
    s_.StoreRetCode(rc);
    rc = s_.SendDataAtExecution(true);
  }
  if (rc == SQL_SUCCESS_WITH_INFO && op != roRefresh && CursorConflict()) rc = SQL_NO_DATA;
  if (rc != SQL_NO_DATA) s_.CheckRetCode(rc);
  Unbind(true);
  s_.StoreRetCode(rc);
  if (rc == SQL_NO_DATA) {
    if (NoRowsIsError(flag)) RaiseNoRows();
  } else if (op == roRefresh) {
    RereadLongValues(row);
  }
}

bool RowOperations::CursorConflict() {
  // 01001: the positioned operation touched no row (or more than one).
  for (SQLSMALLINT number = 1; number < 100; ++number) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, s_.handle_, number, state, &native,
                                     nullptr, 0, &length)))
      return false;
    if (std::memcmp(state, "01001", 5) == 0) return true;
  }
  return false;
}

void RowOperations::BindLong(int row, int slot) {
  // Long values go in pieces as long parameters do: by BlobPlacement, detected from the
  // driver by default.
  bool inParts = s_.blobPlacement_ == bpByParts, asked = false;
  for (size_t i = 0; i < s_.cols_.size(); ++i) {
    TColumnRec& c = Col(i);
    if (!c.isLong) continue;
    if (!asked && s_.blobPlacement_ == bpDetect)
      inParts = s_.hdbc_->GetInfoString(SQL_NEED_LONG_DATA_LEN).starts_with("Y");
    asked = true;
    // A value never read is ignored: the row keeps it (update) or takes the default (insert).
    const SQLLEN size = LongKnown(c, row) ? s_.ColSize(static_cast<int>(i + 1), row)
                                          : SQLLEN(SQL_COLUMN_IGNORE);
    LongBinding& b = longs_.emplace_back(LongBinding{i, c.indicator[0], nullptr, nullptr});
    b.indicator = std::make_unique<SQLLEN[]>(static_cast<size_t>(slot));
    SQLLEN& indicator = b.indicator[static_cast<size_t>(slot - 1)];
    char* memory = c.stream->Memory();
    SQLPOINTER buffer = memory;
    SQLLEN length = 0;
    if (inParts && size >= 0) {
      // Sent at execution: the loop finds the column by its buffer and reads the length
      // from its first indicator.
      indicator = SQL_LEN_DATA_AT_EXEC(size);
      c.indicator[0] = indicator;
    } else {
      indicator = size;
      if (size >= 0) {
        length = size + (c.cType == SQL_C_CHAR ? 1 : 0);
        if (slot > 1 && length > 0) {
          // Column-wise binding: the driver reads row `slot` at buffer + (slot - 1) * length.
          const size_t offset = static_cast<size_t>(slot - 1) * static_cast<size_t>(length);
          b.layout.reset(new char[offset + static_cast<size_t>(length)]);
          std::memcpy(b.layout.get() + offset, memory, static_cast<size_t>(length));
          buffer = b.layout.get();
        }
      }
    }
    c.value = memory;
    s_.CheckRetCode(SQLBindCol(s_.handle_, static_cast<SQLUSMALLINT>(i + 1), c.cType, buffer,
                               length, b.indicator.get()));
  }
}

void RowOperations::MoveRowToFirst(int row) {
  // SQL_ADD inserts every row of the row set: the row set shrinks to one row, which holds
  // the values of `row` until the operation is over (rebinding the columns instead is not
  // honoured by every driver).
  SQLULEN size = 0;
  s_.CheckRetCode(SQLGetStmtAttr(s_.handle_, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr));
  arraySize_ = size;
  firstStatus_ = s_.rowStatus_[0];
  movedRow_ = row;
  for (size_t i = 0; i < s_.cols_.size(); ++i) {
    TColumnRec& c = Col(i);
    if (c.isLong || !c.value || row == 1) continue;
    firstValues_.append(c.value, c.elemSize);
    firstIndicators_.push_back(c.indicator[0]);
    std::memmove(c.value, c.Value(static_cast<size_t>(row)), c.elemSize);
    c.indicator[0] = c.indicator[static_cast<size_t>(row - 1)];
  }
  s_.CheckRetCode(
      SQLSetStmtAttr(s_.handle_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0));
}

void RowOperations::Unbind(bool checked) {
  auto call = [this, checked](SQLRETURN rc) {
    if (checked)
      s_.CheckRetCode(rc);
    else
      s_.StoreRetCode(rc);
  };
  while (!longs_.empty()) {
    LongBinding& b = longs_.back();
    TColumnRec& c = Col(b.index);
    c.value = nullptr;
    c.indicator[0] = b.first;
    const SQLUSMALLINT column = static_cast<SQLUSMALLINT>(b.index + 1);
    longs_.pop_back();
    call(SQLBindCol(s_.handle_, column, c.cType, nullptr, 0, nullptr));
  }
  if (movedRow_ == 0) return;
  movedRow_ = 0;
  s_.rowStatus_[0] = firstStatus_;
  size_t offset = 0, n = 0;
  for (size_t i = 0; i < s_.cols_.size() && n < firstIndicators_.size(); ++i) {
    TColumnRec& c = Col(i);
    if (c.isLong || !c.value) continue;
    std::memcpy(c.value, firstValues_.data() + offset, c.elemSize);
    c.indicator[0] = firstIndicators_[n++];
    offset += c.elemSize;
  }
  firstValues_.clear();
  firstIndicators_.clear();
  call(SQLSetStmtAttr(s_.handle_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(arraySize_),
                      0));
}

void RowOperations::RereadLongValues(int row) {
  // The driver refreshed the bound buffers; long values are read again (or on demand).
  if (s_.boundRows_ != 1 || row != 1) return;
  for (size_t i = 0; i < s_.cols_.size(); ++i) {
    TColumnRec& c = Col(i);
    if (!c.isLong) continue;
    c.read = false;
    if (s_.blobDeferral_)
      c.indicator[0] = SQL_NULL_DATA;
    else
      c.indicator[0] = s_.ReadLong(c, static_cast<int>(i + 1), 1);
  }
}

// --- Generated statements ---

std::string RowOperations::TableText() {
  FindTarget();
  const std::string& name = s_.targetName_;
  if (IsExpression(name)) return name;
  return s_.targetQualified_ ? QuoteQualified(name, quote_) : QuoteOne(name, quote_);
}

std::string RowOperations::KeyCondition() {
  FindKey();
  std::string text;
  for (size_t i = 0; i < s_.cols_.size(); ++i)
    if (Col(i).primary) {
      if (!text.empty()) text += " AND ";
      text += Quote(s_.colNames_[static_cast<int>(i)]) + " = ?";
    }
  if (text.empty())
    throw EQuorvel("Unable to determine primary columns:  set PrimaryCols property.");
  return text;
}

std::string RowOperations::Generate(TRowOperation op, int row, bool& keyed) {
  const std::string table = TableText();
  keyed = op != roInsert;
  std::string condition;
  if ((op == roUpdate && (CursorView() & SQL_CA1_POSITIONED_UPDATE)) ||
      (op == roDelete && (CursorView() & SQL_CA1_POSITIONED_DELETE))) {
    condition = "WHERE CURRENT OF " + s_.CursorName();
    keyed = false;
  } else if (keyed) {
    condition = "WHERE " + KeyCondition();
  }
  std::string names, marks, assignments, all;
  for (size_t i = 0; i < s_.cols_.size(); ++i) {
    const std::string name = Quote(s_.colNames_[static_cast<int>(i)]);
    all += (all.empty() ? "" : ", ") + name;
    if (!Writable(i, row)) continue;
    names += (names.empty() ? "" : ", ") + name;
    marks += marks.empty() ? "?" : ", ?";
    assignments += (assignments.empty() ? "" : ", ") + name + " = ?";
  }
  if ((op == roInsert || op == roUpdate) && names.empty())
    throw EQuorvel("No column to write: every column of the row is ignored or read-only.");
  switch (op) {
    case roInsert:
      return "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
    case roUpdate:
      return "UPDATE " + table + " SET " + assignments + " " + condition;
    case roDelete:
      return "DELETE FROM " + table + " " + condition;
    default:
      return "SELECT " + all + " FROM " + table + " " + condition;
  }
}

THstmt& RowOperations::Aux(TRowOperation op) {
  static const char* const suffixes[] = {"Insert", "Update", "Delete", "Refresh"};
  const size_t i = AuxIndex(op);
  std::unique_ptr<THstmt>& aux = s_.aux_[i];
  if (!aux) {
    aux = std::make_unique<THstmt>();
    aux->SetName(s_.Name() + suffixes[i]);
    aux->SetHdbc(s_.hdbc_);
    s_.auxText_[i].clear();
  }
  aux->SetBlobSize(s_.blobSize_);
  return *aux;
}

void RowOperations::Prepare(THstmt& aux, std::string text) {
  // Prepared as it is: the generated text holds question marks only, and a colon in a
  // name is no parameter token.
  aux.Close();
  aux.sql_ = std::move(text);
  aux.CheckRetCode(
      SQLPrepare(aux.handle_, reinterpret_cast<SQLCHAR*>(aux.sql_.data()), SQL_NTS));
  aux.prepared_ = true;
}

void RowOperations::Generated(TRowOperation op, int row, TNoRowsAffectedFlag flag) {
  quote_ = s_.hdbc_->GetInfoString(SQL_IDENTIFIER_QUOTE_CHAR);
  bool keyed = false;
  const std::string text = Generate(op, row, keyed);
  const size_t index = AuxIndex(op);
  THstmt& aux = Aux(op);
  const bool fresh = !aux.prepared_ || s_.auxText_[index] != text;
  if (fresh) {
    s_.auxText_[index].clear();
    std::string sql = text;
    if (s_.OnStatement) s_.OnStatement(&s_, op, sql);
    Prepare(aux, std::move(sql));
    s_.auxText_[index] = text;
  }
  const bool rebind = fresh || s_.auxRow_[index] != row;
  s_.auxRow_[index] = 0;
  SQLUSMALLINT number = 0;
  if (op == roInsert || op == roUpdate)
    for (size_t i = 0; i < s_.cols_.size(); ++i)
      if (Writable(i, row)) BindValue(aux, rebind, i, row, ++number, false);
  if (keyed)
    for (size_t i = 0; i < s_.cols_.size(); ++i)
      if (Col(i).primary) BindValue(aux, rebind, i, row, ++number, true);
  s_.auxRow_[index] = row;

  aux.Execute();
  if (op != roRefresh) {
    if (aux.NumRowsAffected() == 0 && NoRowsIsError(flag)) RaiseNoRows();
    return;
  }
  bool found = false;
  try {
    found = aux.FetchNext();
    if (found) CopyRefreshed(aux, row);
  } catch (...) {
    aux.StoreRetCode(SQLFreeStmt(aux.handle_, SQL_CLOSE));
    throw;
  }
  aux.CloseCursor();
  if (!found && NoRowsIsError(flag)) RaiseNoRows();
}

void RowOperations::BindValue(THstmt& aux, bool rebind, size_t index, int row,
                              SQLUSMALLINT number, bool keyPart) {
  TColumnRec& c = Col(index);
  const SQLLEN indicator = Indicator(index, row);
  if (c.isLong) {
    // The stream's memory moves as it grows: bound every time.
    aux.BindParamStream(number, *c.stream, c.cType == SQL_C_BINARY);
    if (indicator == SQL_NULL_DATA)
      aux.SetParamSize(number, SQL_NULL_DATA);
    else if (indicator >= 0)
      aux.SetParamSize(number, static_cast<SQLLEN>(c.stream->Size()));  // empty stays empty
    return;
  }
  if (rebind) aux.BindParam(number, c.cType, c.sqlType, c.Value(static_cast<size_t>(row)));
  SQLLEN size = indicator;
  const size_t at = static_cast<size_t>(row - 1);
  if (keyPart && indicator == SQL_COLUMN_IGNORE && at < c.ignoredSize.size())
    size = c.ignoredSize[at];
  if (keyPart && size < 0 && size != SQL_NULL_DATA) size = c.cType == SQL_C_CHAR ? SQL_NTS : 0;
  aux.SetParamSize(number, size);
}

void RowOperations::CopyRefreshed(THstmt& aux, int row) {
  aux.Col(0);
  const size_t count = std::min(s_.cols_.size(), aux.cols_.size());
  for (size_t i = 0; i < count; ++i) {
    TColumnRec& c = Col(i);
    const TColumnRec& from = aux.cols_[i];
    if (c.isLong) {
      if (!from.isLong) continue;
      c.stream->LoadFromStream(*from.stream);
      c.indicator[0] = from.indicator[0];
      c.Written(row, s_.fetches_);
      continue;
    }
    if (!c.value || !from.value || from.cType != c.cType) continue;
    std::memcpy(c.Value(static_cast<size_t>(row)), from.value, std::min(c.elemSize, from.elemSize));
    SQLLEN indicator = from.indicator[0];
    if (c.cType == SQL_C_CHAR && c.elemSize > 0) {
      // A narrower buffer keeps its terminating zero.
      c.Value(static_cast<size_t>(row))[c.elemSize - 1] = '\0';
      if (indicator > static_cast<SQLLEN>(c.elemSize) - 1)
        indicator = static_cast<SQLLEN>(c.elemSize) - 1;
    }
    Indicator(i, row) = indicator;
  }
}

}  // namespace quorvel
