// THstmt: result columns, row sets, fetching, row status, row flags and bookmarks.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

namespace {
SQLSMALLINT FoldSqlType(SQLSMALLINT type) {
  switch (type) {
    case SQL_WCHAR:
      return SQL_CHAR;
    case SQL_WVARCHAR:
      return SQL_VARCHAR;
    case SQL_WLONGVARCHAR:
      return SQL_LONGVARCHAR;
    case SQL_GUID:
      return SQL_BINARY;
    default:
      return type;
  }
}

// C type for a described SQL type; `unsignedType` picks the unsigned integer types.
SQLSMALLINT CTypeFor(SQLSMALLINT sqlType, bool unsignedType) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
      return SQL_C_CHAR;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return SQL_C_DOUBLE;
    case SQL_REAL:
      return SQL_C_FLOAT;
    case SQL_INTEGER:
      return unsignedType ? SQL_C_ULONG : SQL_C_SLONG;
    case SQL_SMALLINT:
      return unsignedType ? SQL_C_USHORT : SQL_C_SSHORT;
    case SQL_TINYINT:
      return unsignedType ? SQL_C_UTINYINT : SQL_C_STINYINT;
    case SQL_BIGINT:
      return unsignedType ? SQL_C_UBIGINT : SQL_C_SBIGINT;
    case SQL_BIT:
      return SQL_C_BIT;
    case SQL_TYPE_DATE:
      return SQL_C_TYPE_DATE;
    case SQL_TYPE_TIME:
      return SQL_C_TYPE_TIME;
    case SQL_TYPE_TIMESTAMP:
      return SQL_C_TYPE_TIMESTAMP;
    default:
      return SQL_C_BINARY;
  }
}

bool HasSign(SQLSMALLINT sqlType) {
  return sqlType == SQL_INTEGER || sqlType == SQL_SMALLINT || sqlType == SQL_TINYINT ||
         sqlType == SQL_BIGINT;
}

// Bytes of a buffer of `rows` elements of `elemSize`, refused when it cannot be had.
size_t BufferBytes(size_t rows, size_t elemSize, const std::string& column) {
  if (elemSize != 0 && rows > (std::numeric_limits<size_t>::max() / 2) / elemSize)
    throw EQuorvel("Column " + column + " is too large to bind.");
  return rows * elemSize;
}
}  // namespace

void THstmt::BindCols() {
  Trace("THstmt.BindCols");
  if (bound_) return;
  Init();
  SQLLEN count = 0;
  SQLRETURN rc = SQLColAttribute(handle_, 0, SQL_DESC_COUNT, nullptr, 0, nullptr, &count);
  if (Ok(rc)) {
    StoreRetCode(rc);
  } else {
    // Some drivers take no column 0 without bookmarks; the count is asked directly then.
    SQLSMALLINT n = 0;
    CheckRetCode(SQLNumResultCols(handle_, &n));
    count = n;
  }
  count = std::clamp<SQLLEN>(count, 0, std::numeric_limits<SQLSMALLINT>::max());

  // Every buffer holds a whole row set; never fewer rows than the driver will write.
  size_t rows = std::max<SQLUINTEGER>(rowSetSize_, 1);
  SQLULEN driverRows = 0;
  if (Ok(StoreRetCode(SQLGetStmtAttr(handle_, SQL_ATTR_ROW_ARRAY_SIZE, &driverRows, 0, nullptr))) &&
      driverRows > rows && driverRows <= (1u << 24))
    rows = driverRows;

  std::vector<TColumnRec> cols(static_cast<size_t>(count));
  TStringList names;
  bool hasLong = false;
  try {
    for (SQLSMALLINT i = 1; i <= count; ++i) {
      TColumnRec& c = cols[static_cast<size_t>(i - 1)];
      SQLCHAR name[256] = {0};
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
      SQLULEN size = 0;
      CheckRetCode(SQLDescribeCol(handle_, static_cast<SQLUSMALLINT>(i), name, sizeof name,
                                  &nameLength, &type, &size, &digits, &nullable));
      const char* text = reinterpret_cast<const char*>(name);
      names.Add(std::string(text, strnlen(text, sizeof name - 1)));
      c.sqlType = FoldSqlType(type);
      c.columnSize = size;
      c.decimalDigits = digits;
      c.nullable = nullable;
      bool unsignedType = false;
      if (HasSign(c.sqlType)) {
        SQLLEN flag = SQL_FALSE;
        if (Ok(StoreRetCode(SQLColAttribute(handle_, static_cast<SQLUSMALLINT>(i),
                                            SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &flag))))
          unsignedType = flag == SQL_TRUE;
      }
      c.cType = CTypeFor(c.sqlType, unsignedType);
      c.isLong = c.sqlType == SQL_LONGVARCHAR || c.sqlType == SQL_LONGVARBINARY;
      c.indicator = std::make_unique<SQLLEN[]>(rows);
      c.indicator[0] = SQL_NULL_DATA;
      if (c.isLong) {
        c.stream = std::make_unique<TMemoryStream>();
        hasLong = true;
        continue;
      }
      // Sizes above 2^31 are no real column; they are held to that.
      size_t width = static_cast<size_t>(std::min<SQLULEN>(size, 0x7FFFFFFE));
      SQLLEN bindLength = 0;
      switch (c.sqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR: {
          // The size counts characters; one may take up to 4 bytes in the client's UTF-8,
          // and a driver may know better (its octet length).
          SQLLEN octets = 0;
          if (!Ok(StoreRetCode(SQLColAttribute(handle_, static_cast<SQLUSMALLINT>(i),
                                               SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr,
                                               &octets))))
            octets = 0;
          const size_t octetWidth = static_cast<size_t>(std::clamp<SQLLEN>(octets, 0, 0x7FFFFFFE));
          width = std::max({width, std::min<size_t>(width * 4, 0x7FFFFFFE), octetWidth});
          c.elemSize = width + 1;
          bindLength = static_cast<SQLLEN>(c.elemSize);
          break;
        }
        case SQL_BINARY:
        case SQL_VARBINARY:
          c.elemSize = width;
          bindLength = static_cast<SQLLEN>(c.elemSize);
          break;
        default:
          c.elemSize = CTypeSize(c.cType);
          break;
      }
      bool hasBuffer = c.cType != SQL_C_BINARY || c.sqlType == SQL_BINARY ||
                       c.sqlType == SQL_VARBINARY;
      if (hasBuffer) {
        // Not zeroed: the driver writes what it returns, and reads stop at the indicator.
        c.storage.reset(new char[std::max<size_t>(BufferBytes(rows, c.elemSize, names[i - 1]), 1)]);
        c.value = c.storage.get();
      } else {
        c.elemSize = 0;  // a type outside the table: bound without a buffer, reads empty
      }
      CheckRetCode(SQLBindCol(handle_, static_cast<SQLUSMALLINT>(i), c.cType, c.value,
                              bindLength, c.indicator.get()));
    }
  } catch (const std::bad_alloc&) {
    StoreRetCode(SQLFreeStmt(handle_, SQL_UNBIND));
    throw EQuorvel("Not enough memory to bind the result columns.");
  } catch (...) {
    StoreRetCode(SQLFreeStmt(handle_, SQL_UNBIND));
    throw;
  }

  auto status = std::make_unique<SQLUSMALLINT[]>(rows);
  std::fill_n(status.get(), rows, static_cast<SQLUSMALLINT>(SQL_ROW_NOROW));
  auto flags = std::make_unique<SQLUSMALLINT[]>(rows);

  if (cursorCaps_ & SQL_CA1_BOOKMARK) {
    SQLLEN length = 0;
    if (!Ok(StoreRetCode(SQLColAttribute(handle_, 0, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr,
                                         &length))))
      length = 8;  // a driver that cannot tell gets room for a 64-bit bookmark
    if (length > 0 && length <= 4096) bookmarkLength_ = length;
    if (bindBookmarks_) {
      bookmarks_ = std::make_unique<unsigned char[]>(rows * static_cast<size_t>(bookmarkLength_));
      bookmarkInd_ = std::make_unique<SQLLEN[]>(rows);
      CheckRetCode(SQLBindCol(handle_, 0, SQL_C_VARBOOKMARK, bookmarks_.get(), bookmarkLength_,
                              bookmarkInd_.get()));
    }
  }

  cols_ = std::move(cols);
  colNames_.Assign(names);
  rowStatus_ = std::move(status);
  rowFlags_ = std::move(flags);
  boundRows_ = rows;
  // With several rows per fetch long values are read only on demand, by positioning on the
  // row. Where that cannot be done (no SQL_CA1_POS_POSITION for the cursor, or no
  // SQL_GD_BLOCK: SQLGetData only in the first row of a row set) the rows come one at a time
  // and their long values are read at once.
  hasLong_ = hasLong && rows == 1;
  if (hasLong && rows > 1 &&
      (!(cursorCaps_ & SQL_CA1_POS_POSITION) ||
       !(hdbc_->GetInfoInteger(SQL_GETDATA_EXTENSIONS) & SQL_GD_BLOCK))) {
    CheckRetCode(
        SQLSetStmtAttr(handle_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0));
    rowByRow_ = true;
    for (TColumnRec& c : cols_)
      if (c.isLong) c.rowValues.resize(rows);
  }
  StoreRetCode(SQLSetStmtAttr(handle_, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.get(), 0));
  // Results of catalog functions were not made by Execute, which sets it too.
  StoreRetCode(SQLSetStmtAttr(handle_, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0));
  bound_ = true;
}

SQLSMALLINT THstmt::NumCols() {
  Trace("THstmt.NumCols");
  Col(0);
  return static_cast<SQLSMALLINT>(cols_.size());
}

TStrings& THstmt::ColNames() {
  Trace("THstmt.ColNames");
  Col(0);
  return colNames_;
}

int THstmt::ColByName(std::string_view name) {
  Trace("THstmt.ColByName");
  Col(0);
  for (int i = 0; i < colNames_.Count(); ++i)
    if (SameText(colNames_[i], name)) return i + 1;
  throw EQuorvel("Identifier " + std::string(name) + " not found in result set.");
}

// --- Fetching ---

bool THstmt::Fetch(SQLSMALLINT orientation, SQLLEN offset) {
  Trace("THstmt.Fetch");
  if (!initialized_) Init();
  DoBeforeFetch();
  if (!bound_) BindCols();
  SQLRETURN rc = rowByRow_ ? FetchRowByRow(orientation, offset)
                 : orientation == SQL_FETCH_NEXT && hdbc_->CursorLib() == SQL_CUR_USE_DRIVER
                     ? SQLFetch(handle_)
                     : SQLFetchScroll(handle_, orientation, offset);
  std::fill_n(rowFlags_.get(), boundRows_, SQLUSMALLINT(0));
  if (rc == SQL_NO_DATA) {
    StoreRetCode(rc);
    rowsFetched_ = 0;
    return false;
  }
  if (rc == SQL_SUCCESS)
    StoreRetCode(rc);  // passes every success test: no need to ask the checker per row
  else
    CheckRetCode(rc);
  ++fetches_;
  if (hasLong_) {
    for (size_t i = 0; i < cols_.size(); ++i) {
      TColumnRec& c = cols_[i];
      if (!c.isLong) continue;
      c.read = false;
      if (blobDeferral_)
        c.indicator[0] = SQL_NULL_DATA;
      else
        c.indicator[0] = ReadLong(c, static_cast<int>(i + 1), 1);
    }
  }
  DoAfterFetch();
  return true;
}

SQLRETURN THstmt::FetchRowByRow(SQLSMALLINT orientation, SQLLEN offset) {
  // Each fetch fills the first row; a later row set's start depends on where the cursor is.
  if (orientation != SQL_FETCH_NEXT && orientation != SQL_FETCH_FIRST &&
      !(orientation == SQL_FETCH_ABSOLUTE && offset > 0) && orientation != SQL_FETCH_BOOKMARK)
    throw EQuorvel(
        "This cursor reads the long values of a row set only fetching forward: set RowSetSize "
        "to 1.");
  SQLRETURN first = SQL_SUCCESS;
  size_t fetched = 0;
  // Row 1 waits in the last row of the buffers while the others pass through the first.
  for (size_t row = 1; row <= boundRows_; ++row) {
    SQLRETURN rc = SQL_SUCCESS;
    if (row == 1 && orientation != SQL_FETCH_NEXT)
      rc = SQLFetchScroll(handle_, orientation, offset);
    else if (hdbc_->CursorLib() == SQL_CUR_USE_DRIVER)
      rc = SQLFetch(handle_);
    else
      rc = SQLFetchScroll(handle_, SQL_FETCH_NEXT, 0);
    if (rc == SQL_NO_DATA) {
      if (row == 1) return rc;
      break;
    }
    CheckRetCode(rc);
    if (row == 1) first = rc;
    for (size_t i = 0; i < cols_.size(); ++i) {
      TColumnRec& c = cols_[i];
      if (!c.isLong) continue;
      const SQLLEN length = GetLongData(c, static_cast<int>(i + 1));
      c.rowValues[row - 1] = {length, length == SQL_NULL_DATA
                                          ? std::string()
                                          : std::string(c.stream->Memory(),
                                                        static_cast<size_t>(c.stream->Size()))};
    }
    fetched = row;
    MoveFirstRowTo(row == 1 ? boundRows_ : row);
  }
  // The last row's swap put row 1 back in place; when the rows ran out first, it is swapped
  // back now.
  if (fetched < boundRows_) MoveFirstRowTo(boundRows_);
  for (size_t row = fetched + 1; row <= boundRows_; ++row) rowStatus_[row - 1] = SQL_ROW_NOROW;
  rowsFetched_ = fetched;
  for (size_t i = 0; i < cols_.size(); ++i) {
    TColumnRec& c = cols_[i];
    if (!c.isLong) continue;
    c.stream->Assign(c.rowValues[0].second);
    c.indicator[0] = c.rowValues[0].first;
    c.read = true;
    c.Holds(1, fetches_ + 1);  // the fetch counts once it is over
  }
  return first;
}

void THstmt::MoveFirstRowTo(size_t row) {
  // Swaps the first row with `row`: values, indicators, status and bookmark.
  if (row <= 1) return;
  const size_t r = row - 1;
  for (TColumnRec& c : cols_) {
    if (!c.value) continue;
    std::swap_ranges(c.value, c.value + c.elemSize, c.value + r * c.elemSize);
    std::swap(c.indicator[0], c.indicator[r]);
  }
  std::swap(rowStatus_[0], rowStatus_[r]);
  if (bookmarks_) {
    const size_t n = static_cast<size_t>(bookmarkLength_);
    std::swap_ranges(bookmarks_.get(), bookmarks_.get() + n, bookmarks_.get() + r * n);
    std::swap(bookmarkInd_[0], bookmarkInd_[r]);
  }
}

bool THstmt::FetchFirst() {
  Trace("THstmt.FetchFirst");
  return Fetch(SQL_FETCH_FIRST, 0);
}

bool THstmt::FetchNext() {
  Trace("THstmt.FetchNext");
  return Fetch(SQL_FETCH_NEXT, 0);
}

bool THstmt::FetchLast() {
  Trace("THstmt.FetchLast");
  return Fetch(SQL_FETCH_LAST, 0);
}

bool THstmt::FetchPrior() {
  Trace("THstmt.FetchPrior");
  return Fetch(SQL_FETCH_PRIOR, 0);
}

bool THstmt::FetchAbsolute(SQLLEN row) {
  Trace("THstmt.FetchAbsolute");
  return Fetch(SQL_FETCH_ABSOLUTE, row);
}

bool THstmt::FetchBookmark(const void* bookmark) {
  Trace("THstmt.FetchBookmark");
  Init();
  CheckRetCode(SQLSetStmtAttr(handle_, SQL_ATTR_FETCH_BOOKMARK_PTR, const_cast<void*>(bookmark),
                              static_cast<SQLINTEGER>(bookmarkLength_)));
  return Fetch(SQL_FETCH_BOOKMARK, 0);
}

int32_t THstmt::NumRowsFetched() const {
  Trace("THstmt.NumRowsFetched");
  return static_cast<int32_t>(std::min<SQLULEN>(rowsFetched_, std::numeric_limits<int32_t>::max()));
}

std::vector<unsigned char> THstmt::GetBookmark() {
  Trace("THstmt.GetBookmark");
  Col(0);
  if (!(cursorCaps_ & SQL_CA1_BOOKMARK) || !RowValid(1)) return {};
  std::vector<unsigned char> bookmark(static_cast<size_t>(bookmarkLength_));
  if (bookmarks_) {
    std::memcpy(bookmark.data(), bookmarks_.get(), bookmark.size());
    return bookmark;
  }
  if (!Ok(StoreRetCode(SQLSetPos(handle_, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE)))) return {};
  SQLLEN indicator = 0;
  CheckRetCode(SQLGetData(handle_, 0, SQL_C_VARBOOKMARK, bookmark.data(), bookmarkLength_,
                          &indicator));
  return bookmark;
}

// --- Row status and flags ---

SQLUSMALLINT THstmt::RowStatus(int row) {
  Trace("THstmt.RowStatus");
  Col(0);
  return RowInRange(row) ? rowStatus_[static_cast<size_t>(row - 1)] : SQLUSMALLINT(SQL_ROW_NOROW);
}

bool THstmt::RowValid(int row) {
  Trace("THstmt.RowValid");
  switch (RowStatus(row)) {
    case SQL_ROW_SUCCESS:
    case SQL_ROW_UPDATED:
    case SQL_ROW_ADDED:
    case SQL_ROW_SUCCESS_WITH_INFO:
      return true;
    default:
      return false;
  }
}

SQLUSMALLINT THstmt::RowFlags(int row) {
  Trace("THstmt.RowFlags");
  Col(0);
  return RowInRange(row) ? rowFlags_[static_cast<size_t>(row - 1)] & 15 : 0;
}

void THstmt::SetRowFlags(int row, SQLUSMALLINT flags) {
  Trace("THstmt.SetRowFlags");
  Col(0);
  if (!RowInRange(row)) return;
  SQLUSMALLINT& word = rowFlags_[static_cast<size_t>(row - 1)];
  if (flags & 15)
    word = static_cast<SQLUSMALLINT>(flags | (word & ~15u));
  else
    word = static_cast<SQLUSMALLINT>(word & ~15u);
}

}  // namespace quorvel
