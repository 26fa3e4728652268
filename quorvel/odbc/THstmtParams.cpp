// THstmt: parameter binding.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

namespace {
// True only for the two long SQL types; it is used both to undo a driver's long description of a
// parameter and to refuse array binds of such values.
bool IsLongType(SQLSMALLINT sqlType) {
  return sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY;
}
}  // namespace

// params_ is indexed directly by parameter number, so a number past the end, or a slot that was
// never stored or was dropped, gives null.
TParamRec* THstmt::FindParam(SQLUSMALLINT number) const {
  return number < params_.size() ? params_[number].get() : nullptr;
}

// The vector grows so that the record's own number is a valid index: number 3 on an empty vector
// resizes it to 4 and leaves slots 0 to 2 empty. A record already at that number is replaced and
// freed.
TParamRec& THstmt::StoreParam(std::unique_ptr<TParamRec> rec) {
  const SQLUSMALLINT number = rec->number;
  if (number >= params_.size()) params_.resize(number + size_t{1});
  params_[number] = std::move(rec);
  return *params_[number];
}

void THstmt::BindParam(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType,
                       SQLPOINTER buffer) {
  Trace("THstmt.BindParam");
  Init();
  SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN, decimalDigits = 0;
  SQLULEN columnSize = 0;
  // The driver is asked for a description only for a prepared statement bound by position on a
  // connection that allows describing; otherwise DescribeParam falls back to the driver record's
  // sizes.
  bool useDefaults = hdbc_->NoDescribeParam() || !prepared_ || bindByName_;
  // Kept because a successful DescribeParam overwrites sqlType with the driver's type.
  const SQLSMALLINT requested = sqlType;
  DescribeParam(number, sqlType, useDefaults, nullable, decimalDigits, columnSize);
  // A value bound whole travels whole: a driver that describes every parameter as long
  // (SQLite) would otherwise have it sent at execution with no length.
  if (IsLongType(sqlType) && !IsLongType(requested)) sqlType = requested;
  // An array size of 0 is read by BindParamMain as one row when it creates a new record.
  BindParamMain(number, cType, 0, nullable, decimalDigits, columnSize, sqlType, buffer);
}

// A successful SQLDescribeParam sets all four outputs, sqlType included. Otherwise sqlType keeps
// the caller's type and the sizes come from the record for the connection's driver key, then from
// the "Default" record. With neither record, or a type the switch does not list, the size stays 0.
void THstmt::DescribeParam(SQLUSMALLINT number, SQLSMALLINT& sqlType, bool useDefaults,
                           SQLSMALLINT& nullable, SQLSMALLINT& decimalDigits,
                           SQLULEN& columnSize) {
  Trace("THstmt.DescribeParam");
  Init();
  if (!useDefaults) {
    SQLSMALLINT type = 0, digits = 0, nulls = SQL_NULLABLE_UNKNOWN;
    SQLULEN size = 0;
    paramsDescribed_ = true;
    // A failed describe is not raised here: it falls through to the defaults below.
    if (Ok(StoreRetCode(SQLDescribeParam(handle_, number, &type, &size, &digits, &nulls)))) {
      sqlType = type;
      columnSize = size;
      decimalDigits = digits;
      nullable = nulls;
      return;
    }
  }
  nullable = SQL_NULLABLE_UNKNOWN;
  columnSize = 0;
  decimalDigits = 0;
  const TDriverRec* rec = hdbc_->FindDriverRec(hdbc_->DriverKey());
  if (!rec) rec = hdbc_->FindDriverRec("Default");
  if (!rec) return;
  switch (sqlType) {
    case SQL_CHAR:
      columnSize = static_cast<SQLULEN>(rec->CharSize);
      break;
    case SQL_VARCHAR:
      columnSize = static_cast<SQLULEN>(rec->VarCharSize);
      break;
    case SQL_LONGVARCHAR:
      columnSize = static_cast<SQLULEN>(rec->LongVarCharSize);
      break;
    case SQL_BINARY:
      columnSize = static_cast<SQLULEN>(rec->BinarySize);
      break;
    case SQL_VARBINARY:
      columnSize = static_cast<SQLULEN>(rec->VarBinarySize);
      break;
    case SQL_LONGVARBINARY:
      columnSize = static_cast<SQLULEN>(rec->LongVarBinarySize);
      break;
    case SQL_NUMERIC:
      columnSize = static_cast<SQLULEN>(rec->NumericPrecision);
      decimalDigits = rec->NumericScale;
      break;
    case SQL_DECIMAL:
      columnSize = static_cast<SQLULEN>(rec->DecimalPrecision);
      decimalDigits = rec->DecimalScale;
      break;
    case SQL_TYPE_TIMESTAMP:
      columnSize = static_cast<SQLULEN>(rec->TimestampSize);
      decimalDigits = rec->TimestampScale;
      break;
    default:
      break;
  }
}

void THstmt::BindParamMain(SQLUSMALLINT number, SQLSMALLINT cType, int32_t arraySize,
                           SQLSMALLINT nullable, SQLSMALLINT decimalDigits, SQLULEN columnSize,
                           SQLSMALLINT sqlType, SQLPOINTER buffer) {
  Trace("THstmt.BindParamMain");
  Init();
  TParamRec* rec = FindParam(number);
  // A typed bind's record is replaced whole: its array size belongs to its own copy.
  if (rec && rec->copy) {
    DropParam(number);
    rec = nullptr;
  }
  // A new record takes the argument, at least 1, so 0 gives 1 row. An existing untyped record
  // keeps its own array size and indicator array whatever is passed, so 10 stays 10.
  int32_t rows = rec ? rec->arraySize : std::max(arraySize, 1);
  bool isArray = rows > 1;
  // Raised before an existing record is changed or a new one is stored.
  if (IsLongType(sqlType) && isArray) throw EQuorvel("Cannot insert bulk blobs.");

  // An existing record keeps its stored columnSize, decimalDigits and nullable; only the arguments
  // reach SQLBindParameter.
  if (rec) {
    rec->cType = cType;
    rec->sqlType = sqlType;
    rec->buffer = buffer;
  } else {
    auto fresh = std::make_unique<TParamRec>();
    fresh->buffer = buffer;
    fresh->cType = cType;
    fresh->sqlType = sqlType;
    fresh->number = number;
    fresh->arraySize = rows;
    fresh->indicator = std::make_unique<SQLLEN[]>(static_cast<size_t>(rows));
    fresh->columnSize = columnSize;
    fresh->decimalDigits = decimalDigits;
    fresh->nullable = nullable;
    rec = &StoreParam(std::move(fresh));
  }

  // Text gets one byte more than its column size for the zero byte: VARCHAR of size 50 gives 51.
  // Array binds use a fixed 256 bytes per element. first becomes every row's starting indicator.
  SQLLEN bufferLength = 0, first = 0;
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
      bufferLength = isArray ? 256 : static_cast<SQLLEN>(columnSize) + 1;
      first = SQL_NTS;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
      bufferLength = isArray ? 256 : static_cast<SQLLEN>(columnSize);
      break;
    case SQL_LONGVARCHAR:
    case SQL_LONGVARBINARY: {
      // By parts when forced by bpByParts, or with bpDetect when the driver reports
      // SQL_NEED_LONG_DATA_LEN starting with "Y".
      bool inParts = blobPlacement_ == bpByParts ||
                     (blobPlacement_ == bpDetect &&
                      hdbc_->GetInfoString(SQL_NEED_LONG_DATA_LEN).starts_with("Y"));
      bufferLength = 2147483647;
      // A text sent whole runs to its zero byte until SetParamSize gives its length.
      first = inParts ? SQL_LEN_DATA_AT_EXEC(0) : cType == SQL_C_CHAR ? SQL_NTS : 0;
      break;
    }
    default:
      break;
  }
  // A null buffer sends every row as NULL, whatever the type chose above.
  if (!buffer) first = SQL_NULL_DATA;
  // Fills the record's own array size, which for a reused record may differ from the argument.
  std::fill_n(rec->indicator.get(), rec->arraySize, first);
  BindParamRecord(*rec, columnSize, decimalDigits, bufferLength);
}

void THstmt::DropParam(SQLUSMALLINT number) {
  // The record is freed but the vector is not shrunk, so FindParam returns null for this number
  // afterwards.
  if (number < params_.size()) params_[number].reset();
}

void THstmt::BindParamRecord(TParamRec& rec, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                             SQLLEN bufferLength) {
  const SQLUSMALLINT number = rec.number;
  CheckRetCode(SQLBindParameter(handle_, number, paramDirection_, rec.cType, rec.sqlType,
                                columnSize, decimalDigits, rec.buffer, bufferLength,
                                rec.indicator.get()));
  // The direction set by SetParamType covers this one bind only; later binds are inputs again.
  paramDirection_ = SQL_PARAM_INPUT;

  // paramNames_ is zero-based, so parameter n takes paramNames_[n - 1]; number 0 is skipped. The
  // implicit parameter descriptor is fetched once and kept in ipd_.
  if (bindByName_ && paramNames_.Count() >= number && number > 0) {
    if (!ipd_) {
      SQLHDESC descriptor = SQL_NULL_HDESC;
      CheckRetCode(SQLGetStmtAttr(handle_, SQL_ATTR_IMP_PARAM_DESC, &descriptor, 0, nullptr));
      ipd_ = descriptor;
    }
    const std::string& name = paramNames_[number - 1];
    SQLSetDescField(ipd_, static_cast<SQLSMALLINT>(number), SQL_DESC_NAME,
                    const_cast<char*>(name.c_str()), SQL_NTS);
    SQLSetDescField(ipd_, static_cast<SQLSMALLINT>(number), SQL_DESC_UNNAMED,
                    reinterpret_cast<SQLPOINTER>(SQL_NAMED), 0);
  }
}

void THstmt::BindParamStream(SQLUSMALLINT number, TMemoryStream& stream, bool binary) {
  Trace("THstmt.BindParamStream");
  if (binary)
    BindParam(number, SQL_C_BINARY, SQL_LONGVARBINARY, stream.Memory());
  else
    BindParam(number, SQL_C_CHAR, SQL_LONGVARCHAR, stream.Memory());
  // An empty stream is sent as NULL rather than as a zero-length value.
  SetParamSize(number, stream.Size() > 0 ? static_cast<SQLLEN>(stream.Size()) : SQL_NULL_DATA);
}

SQLLEN THstmt::GetParamSize(SQLUSMALLINT number) const {
  Trace("THstmt.GetParamSize");
  const TParamRec* rec = FindParam(number);
  if (!rec) return 0;
  // Only the first row's indicator is read.
  SQLLEN indicator = rec->indicator[0];
  // An indicator at or below SQL_LEN_DATA_AT_EXEC_OFFSET (-100) encodes a length as -100 minus it,
  // so -150 gives 50. SQL_NTS, SQL_NULL_DATA and plain lengths come back unchanged.
  return indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET ? SQL_LEN_DATA_AT_EXEC_OFFSET - indicator
                                                  : indicator;
}

void THstmt::SetParamSize(SQLUSMALLINT number, SQLLEN size) {
  Trace("THstmt.SetParamSize");
  TParamRec* rec = FindParam(number);
  if (!rec) return;
  SQLLEN& indicator = rec->indicator[0];
  // Data-at-execution mode is kept for a non-negative size: 50 becomes -150. A negative size such
  // as SQL_NULL_DATA replaces the marker and leaves that mode.
  if (indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET && size >= 0)
    indicator = SQL_LEN_DATA_AT_EXEC(size);
  else
    indicator = size;
}

void THstmt::SetParamType(SQLSMALLINT direction) {
  Trace("THstmt.SetParamType");
  // Any other direction is ignored without error.
  if (direction == SQL_PARAM_INPUT || direction == SQL_PARAM_INPUT_OUTPUT ||
      direction == SQL_PARAM_OUTPUT)
    paramDirection_ = direction;
}

// Each record is rebound on the other statement through BindParam, so that statement describes the
// parameters itself and points at the same buffers. It should already be prepared for the
// description to run. Passing the decoded size lets its SetParamSize encode it again if it also
// chose data at execution.
void THstmt::BindParamsTo(THstmt& other) const {
  for (const auto& p : params_) {
    if (!p) continue;
    other.BindParam(p->number, p->cType, p->sqlType, p->buffer);
    other.SetParamSize(p->number, GetParamSize(p->number));
  }
}

}  // namespace quorvel
