// THstmt: column descriptions, typed reads and writes of buffered values, long values.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

namespace {
// Every byte up to and including space counts as blank: NUL and control characters too, but bytes
// from 0x80 up do not.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

// Example: "  ab \t" gives "ab" under stTrimBoth and "  ab" under stTrimTrailing; stTrimNone
// copies the text unchanged.
std::string THstmt::Trimmed(std::string_view text) const {
  if (stringTrimming_ == stTrimTrailing || stringTrimming_ == stTrimBoth)
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  if (stringTrimming_ == stTrimLeading || stringTrimming_ == stTrimBoth)
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return std::string(text);
}

// --- Descriptions ---

SQLSMALLINT THstmt::ColCType(int column) {
  Trace("THstmt.ColCType");
  // Col yields nullptr for an unknown column; each description accessor then returns 0, or
  // SQL_NULLABLE_UNKNOWN for nullability.
  const TColumnRec* c = Col(column);
  return c ? c->cType : 0;
}

SQLSMALLINT THstmt::ColSqlType(int column) {
  Trace("THstmt.ColSqlType");
  const TColumnRec* c = Col(column);
  return c ? c->sqlType : 0;
}

bool THstmt::ColIsBlob(int column) {
  Trace("THstmt.ColIsBlob");
  const TColumnRec* c = Col(column);
  return c && c->isLong;
}

int32_t THstmt::ColColumnSize(int column) {
  Trace("THstmt.ColColumnSize");
  const TColumnRec* c = Col(column);
  // Clamped so a huge driver-reported size, as long columns may have, does not wrap negative.
  return c ? static_cast<int32_t>(std::min<SQLULEN>(c->columnSize, std::numeric_limits<int32_t>::max()))
           : 0;
}

SQLSMALLINT THstmt::ColDecimalDigits(int column) {
  Trace("THstmt.ColDecimalDigits");
  const TColumnRec* c = Col(column);
  return c ? c->decimalDigits : 0;
}

SQLSMALLINT THstmt::ColNullable(int column) {
  Trace("THstmt.ColNullable");
  const TColumnRec* c = Col(column);
  return c ? c->nullable : SQLSMALLINT(SQL_NULLABLE_UNKNOWN);
}

// --- Sizes and NULL ---

SQLLEN THstmt::ColSize(int column, int row) {
  Trace("THstmt.ColSize");
  TColumnRec* c = Col(column);
  // Unknown columns and rows out of range report size 0, which is neither NULL nor ignored.
  if (!c || !RowInRange(row)) return 0;
  if (c->isLong) {
    // Several rows per fetch: the row's own value (unless its reading is deferred).
    if (boundRows_ > 1 && !c->HoldsLong(row, fetches_)) {
      // Row-by-row fetching kept each row's length with its bytes; rows past the fetched count
      // read as NULL.
      if (rowByRow_)
        return static_cast<size_t>(row) <= rowsFetched_
                   ? c->rowValues[static_cast<size_t>(row - 1)].first
                   : SQLLEN(SQL_NULL_DATA);
      // With deferral, indicator[0] and the stream keep whatever row was read last.
      if (!blobDeferral_) c->indicator[0] = ReadLong(*c, column, row);
    }
    SQLLEN first = c->indicator[0];
    // The stream's size, not the driver's total, so a value a driver ended early reports the bytes
    // actually held.
    return first >= 0 ? static_cast<SQLLEN>(c->stream->Size()) : first;
  }
  // Fixed-size columns keep one indicator per row; row is 1-based.
  return c->indicator[static_cast<size_t>(row - 1)];
}

void THstmt::SetColSize(int column, int row, SQLLEN size) {
  Trace("THstmt.SetColSize");
  TColumnRec* c = Col(column);
  if (!c || !RowInRange(row)) return;
  if (c->isLong) {
    // A long column holds one value, so the row only marks it as written for this fetch.
    c->indicator[0] = size;
    if (size >= 0) c->stream->SetSize(size);
    c->Written(row, fetches_);
    return;
  }
  SQLLEN& indicator = c->indicator[static_cast<size_t>(row - 1)];
  // Saves the size once, on entering the ignored state, so a repeated ignore does not overwrite it
  // with SQL_COLUMN_IGNORE.
  if (size == SQL_COLUMN_IGNORE && indicator != SQL_COLUMN_IGNORE) {
    if (c->ignoredSize.size() < static_cast<size_t>(row))
      c->ignoredSize.resize(static_cast<size_t>(row));
    c->ignoredSize[static_cast<size_t>(row - 1)] = indicator;
  }
  indicator = size;
}

bool THstmt::ColNull(int column, int row) {
  Trace("THstmt.ColNull");
  return ColSize(column, row) == SQL_NULL_DATA;
}

void THstmt::SetColNull(int column, bool flag) {
  Trace("THstmt.SetColNull");
  // Only row 1 is set, and passing false leaves the value as it is.
  if (flag) SetColSize(column, 1, SQL_NULL_DATA);
}

bool THstmt::ColIgnore(int column, int row) {
  Trace("THstmt.ColIgnore");
  return ColSize(column, row) == SQL_COLUMN_IGNORE;
}

void THstmt::SetColIgnore(int column, bool flag) {
  Trace("THstmt.SetColIgnore");
  if (flag) SetColSize(column, 1, SQL_COLUMN_IGNORE);
}

void* THstmt::ColMemory(int column, int row) {
  Trace("THstmt.ColMemory");
  TColumnRec* c = Col(column);
  if (!c || !RowInRange(row)) return nullptr;
  if (c->isLong) {
    // ColStream reads the long value of that row first.
    TMemoryStream* stream = ColStream(column, row);
    return stream ? stream->Memory() : nullptr;
  }
  return c->Value(static_cast<size_t>(row));
}

// --- Reads ---

std::string THstmt::ColString(int column, int row) {
  Trace("THstmt.ColString");
  TColumnRec* c = Col(column);
  if (!c || !RowInRange(row)) return {};
  if (c->isLong) {
    // The stream always ends in a zero byte past its size.
    if (ReadLong(*c, column, row) == SQL_NULL_DATA) return {};
    const char* p = c->stream->Memory();
    // strnlen stops at an embedded zero byte, so text after it is not returned.
    return std::string(p, strnlen(p, static_cast<size_t>(c->stream->Size())));
  }
  // A NULL cell and an empty text both read as an empty string.
  if (!c->value || c->indicator[static_cast<size_t>(row - 1)] == SQL_NULL_DATA) return {};
  const char* p = c->Value(static_cast<size_t>(row));
  if (c->cType == SQL_C_CHAR) {
    size_t length = 0;
    CheckedText(column, c->indicator[static_cast<size_t>(row - 1)], length);  // never a cut value
    // strnlen is bounded by elemSize, so a buffer without NUL cannot be overrun.
    return Trimmed(std::string_view(p, strnlen(p, c->elemSize)));
  }
  // Binary values have no text form here and read as empty.
  if (c->cType == SQL_C_BINARY) return {};
  return Trimmed(CValueText(c->cType, p, c->elemSize));
}

double THstmt::ColDouble(int column, int row) {
  Trace("THstmt.ColDouble");
  SQLSMALLINT cType = 0;
  size_t size = 0;
  // FixedValue yields nullptr for NULL or unusable cells, so each of these reads returns 0 or the
  // zero timestamp for them.
  const char* p = FixedValue(column, row, cType, size);
  if (!p) return 0;
  if (cType == SQL_C_DOUBLE) return LoadUnaligned<double>(p);
  if (cType == SQL_C_CHAR) {
    double value = 0;
    // Unparsable text reads as 0.
    return TextToDouble(std::string_view(p, strnlen(p, size)), value) ? value : 0;
  }
  return CValueDouble(cType, p, size);
}

int32_t THstmt::ColInteger(int column, int row) {
  Trace("THstmt.ColInteger");
  SQLSMALLINT cType = 0;
  size_t size = 0;
  const char* p = FixedValue(column, row, cType, size);
  if (!p) return 0;
  if (cType == SQL_C_SLONG) return LoadUnaligned<int32_t>(p);
  if (cType == SQL_C_CHAR) {
    int64_t value = 0;
    // Parsed as int64 then range-checked: "3000000000" gives 0 rather than a wrapped value.
    bool ok = TextToInt64(std::string_view(p, strnlen(p, size)), value) &&
              value >= std::numeric_limits<int32_t>::min() &&
              value <= std::numeric_limits<int32_t>::max();
    return ok ? static_cast<int32_t>(value) : 0;
  }
  return CValueInteger(cType, p, size);
}

int64_t THstmt::ColInt64(int column, int row) {
  Trace("THstmt.ColInt64");
  SQLSMALLINT cType = 0;
  size_t size = 0;
  const char* p = FixedValue(column, row, cType, size);
  if (!p) return 0;
  // Both 64-bit C types are read whole rather than narrowed through CValueInteger.
  if (cType == SQL_C_SBIGINT || cType == SQL_C_UBIGINT) return CValueInt64(cType, p, size);
  if (cType == SQL_C_CHAR) return ColInteger(column, row);
  return CValueInteger(cType, p, size);
}

TSqlTimeStamp THstmt::ColTimeStamp(int column, int row) {
  Trace("THstmt.ColTimeStamp");
  SQLSMALLINT cType = 0;
  size_t size = 0;
  const char* p = FixedValue(column, row, cType, size);
  if (!p) return kZeroTimeStamp;
  if (cType == SQL_C_TYPE_TIMESTAMP) return LoadUnaligned<TSqlTimeStamp>(p);
  return CValueTimeStamp(cType, p, size);
}

// --- Long values ---

TMemoryStream* THstmt::ColStream(int column) {
  Trace("THstmt.ColStream");
  TColumnRec* c = Col(column);
  if (!c || !c->isLong) return nullptr;
  // With deferral, row 1 is read on the first request of this fetch; read marks it done.
  if (blobDeferral_ && !c->read) c->indicator[0] = ReadLong(*c, column, 1);
  return c->stream.get();
}

TMemoryStream* THstmt::ColStream(int column, int row) {
  Trace("THstmt.ColStream");
  TColumnRec* c = Col(column);
  if (!c || !c->isLong) return nullptr;
  // Out-of-range rows return the stream holding whatever was read last.
  if (RowInRange(row)) c->indicator[0] = ReadLong(*c, column, row);
  return c->stream.get();
}

SQLLEN THstmt::ReadLong(TColumnRec& c, int column, int row) {
  // With one row per fetch the value is read from the driver at most once per fetch; read guards
  // the repeat.
  if (boundRows_ == 1) {
    if (c.read) return c.indicator[0];
    SQLLEN length = GetLongData(c, column);
    c.read = true;
    c.indicator[0] = length;
    c.Holds(1, fetches_);
    return length;
  }
  // HoldsLong tells whether the stream already holds this row's value for the current fetch,
  // saving a second driver read.
  if (c.HoldsLong(row, fetches_)) return c.indicator[0];
  if (rowByRow_) {
    if (static_cast<size_t>(row) > rowsFetched_) return SQL_NULL_DATA;
    const auto& [length, bytes] = c.rowValues[static_cast<size_t>(row - 1)];
    // Row-by-row fetching kept each row's bytes, so no driver call is needed.
    c.stream->Assign(bytes);
    c.indicator[0] = length;
    c.Holds(row, fetches_);
    return length;
  }
  // Positioning on a row the driver did not return would fail.
  if (!RowValid(row)) return SQL_NULL_DATA;
  // SQLGetData reads the positioned row, so positioning must come first.
  CheckRetCode(SQLSetPos(handle_, static_cast<SQLSETPOSIROW>(row), SQL_POSITION,
                         SQL_LOCK_NO_CHANGE));
  try {
    SQLLEN length = GetLongData(c, column);
    c.indicator[0] = length;
    c.Holds(row, fetches_);
    return length;
  } catch (const EODBC& e) {
    // An EODBC carrying SQL_NO_DATA leaves the previous indicator in place; every other error
    // propagates.
    if (e.RetCode() != SQL_NO_DATA) throw;
    return c.indicator[0];
  }
}

SQLLEN THstmt::GetLongData(TColumnRec& c, int column) {
  const size_t chunk = static_cast<size_t>(blobSize_);
  // The buffer is reused across calls and grown only when blobSize_ rose; the extra byte takes the
  // NUL of character data.
  if (blobBufferSize_ < chunk + 1) {
    blobBuffer_.reset(new char[chunk + 1]);
    blobBufferSize_ = chunk + 1;
  }
  char* buffer = blobBuffer_.get();
  // For SQL_C_CHAR the driver writes a NUL in the buffer, so each request allows one more byte
  // than it keeps.
  const SQLLEN terminator = c.cType == SQL_C_CHAR ? 1 : 0;
  SQLLEN total = 0;
  SQLRETURN rc = SQLGetData(handle_, static_cast<SQLUSMALLINT>(column), c.cType, buffer,
                            static_cast<SQLLEN>(chunk) + terminator, &total);
  CheckRetCode(rc);
  c.stream->Clear();
  if (total == SQL_NULL_DATA) return SQL_NULL_DATA;
  // Without a known total the following chunks cannot be sized, so the read fails.
  if (total == SQL_NO_TOTAL || total < 0)
    throw EQuorvel("Unable to retrieve blob.  You may have to increase the BlobSize property.");
  SQLLEN got = std::min<SQLLEN>(total, static_cast<SQLLEN>(chunk));
  c.stream->Write(buffer, got);
  // SQL_SUCCESS_WITH_INFO on the previous call means the value was cut. Example: blobSize_ 4096
  // and total 10000 read 4096, then 4096, then 1808.
  while (rc == SQL_SUCCESS_WITH_INFO && got < total) {
    SQLLEN want = std::min<SQLLEN>(static_cast<SQLLEN>(chunk), total - got);
    SQLLEN left = 0;
    rc = SQLGetData(handle_, static_cast<SQLUSMALLINT>(column), c.cType, buffer, want + terminator,
                    &left);
    if (!Ok(rc)) break;
    // A driver that reports less than it promised ends the value early.
    SQLLEN piece = (left == SQL_NO_TOTAL || left > want) ? want : std::max<SQLLEN>(left, 0);
    if (piece == 0) break;
    c.stream->Write(buffer, piece);
    got += piece;
  }
  // A failing call that broke the loop raises here; a success leaves the stream rewound for
  // reading.
  CheckRetCode(rc);
  c.stream->SetPosition(0);
  return total;
}

// --- Writes ---

void THstmt::StoreText(int column, std::string_view text) {
  TColumnRec* c = Col(column);
  // Writes go to row 1 only.
  if (!c || !RowInRange(1)) return;
  // The trimming setting applies to stored text as well as read text.
  std::string trimmed = Trimmed(text);
  if (c->isLong) {
    // The stream holds the bytes alone; a zero byte always follows them in its memory.
    c->stream->Assign(trimmed);
    c->indicator[0] = static_cast<SQLLEN>(trimmed.size());
    c->Written(1, fetches_);
    return;
  }
  if (!c->value) return;
  size_t stored = TextToCValue(c->cType, trimmed, c->Value(1), c->elemSize);
  // Character and binary data record the stored length; fixed types record their whole element
  // size.
  c->indicator[0] = (c->cType == SQL_C_CHAR || c->cType == SQL_C_BINARY)
                        ? static_cast<SQLLEN>(stored)
                        : static_cast<SQLLEN>(c->elemSize);
}

void THstmt::SetColString(int column, std::string_view value) {
  Trace("THstmt.SetColString");
  TColumnRec* c = Col(column);
  if (!c) return;
  StoreText(column, value);
  // The check uses the untrimmed value, so "   " stored in a nullable column under enIfNullable
  // becomes empty text, not NULL.
  if (value.empty() && (emptyStringToNull_ == enAlways ||
                        (emptyStringToNull_ == enIfNullable && c->nullable == SQL_NULLABLE)))
    c->indicator[0] = SQL_NULL_DATA;
}

void THstmt::SetColDouble(int column, double value) {
  Trace("THstmt.SetColDouble");
  TColumnRec* c = Col(column);
  if (!c || c->isLong) return;
  // A floating column takes the value itself: its text holds only 15 digits.
  if ((c->cType == SQL_C_DOUBLE || c->cType == SQL_C_FLOAT) && c->value && RowInRange(1)) {
    // SQL_C_FLOAT columns receive the value rounded to single precision.
    const float single = static_cast<float>(value);
    if (c->cType == SQL_C_DOUBLE)
      std::memcpy(c->Value(1), &value, sizeof value);
    else
      std::memcpy(c->Value(1), &single, sizeof single);
    c->indicator[0] = static_cast<SQLLEN>(c->elemSize);
    return;
  }
  // Non-floating columns receive the value through its text form.
  StoreText(column, FloatText(value));
}

void THstmt::SetColSmallint(int column, int16_t value) {
  Trace("THstmt.SetColSmallint");
  TColumnRec* c = Col(column);
  // Integer setters format the number as text and let StoreText convert it to the column's C type;
  // long columns are left unchanged.
  if (c && !c->isLong) StoreText(column, std::to_string(value));
}

void THstmt::SetColWord(int column, uint16_t value) {
  Trace("THstmt.SetColWord");
  TColumnRec* c = Col(column);
  if (c && !c->isLong) StoreText(column, std::to_string(value));
}

void THstmt::SetColInteger(int column, int32_t value) {
  Trace("THstmt.SetColInteger");
  TColumnRec* c = Col(column);
  if (c && !c->isLong) StoreText(column, std::to_string(value));
}

void THstmt::SetColInt64(int column, int64_t value) {
  Trace("THstmt.SetColInt64");
  TColumnRec* c = Col(column);
  if (c && !c->isLong) StoreText(column, std::to_string(value));
}

void THstmt::SetColTimeStamp(int column, const TSqlTimeStamp& value) {
  Trace("THstmt.SetColTimeStamp");
  TColumnRec* c = Col(column);
  if (!c || c->isLong) return;
  // A date column keeps only the date part and a time column only whole seconds; other columns
  // take the full timestamp text.
  if (c->cType == SQL_C_TYPE_DATE)
    StoreText(column, DateText(SQL_DATE_STRUCT{value.year, value.month, value.day}));
  else if (c->cType == SQL_C_TYPE_TIME)
    StoreText(column, TimeText(SQL_TIME_STRUCT{value.hour, value.minute, value.second}));
  else
    StoreText(column, TimeStampText(value));
}

void THstmt::SetColStream(int column, const TMemoryStream& stream) {
  Trace("THstmt.SetColStream");
  TColumnRec* c = Col(column);
  if (!c || !c->isLong) return;
  // Only long columns accept a stream; its bytes are copied and marked written for this fetch.
  c->stream->LoadFromStream(stream);
  c->indicator[0] = static_cast<SQLLEN>(c->stream->Size());
  c->Written(1, fetches_);
}

}  // namespace quorvel
