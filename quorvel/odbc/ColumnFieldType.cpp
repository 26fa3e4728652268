/*
 * Maps an ODBC column's SQL type to a field type, and sizes its record-buffer slot as the value
 * bytes plus one null-flag byte.
 */
#include <quorvel/odbc/ColumnFieldType.h>

#include <sql.h>
#include <sqlext.h>

namespace quorvel {

TFieldType ColumnFieldType(SQLSMALLINT sqlType, SQLSMALLINT cType) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
      return ftString;
    case SQL_LONGVARCHAR:
      return ftMemo;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
      return ftFloat;
    case SQL_INTEGER:
      return ftInteger;
    case SQL_SMALLINT:
      // A short bound as SQL_C_SSHORT is signed and becomes ftSmallint; any other C type is read
      // as the unsigned ftWord.
      return cType == SQL_C_SSHORT ? ftSmallint : ftWord;
    case SQL_TINYINT:
      return cType == SQL_C_STINYINT ? ftSmallint : ftWord;
    case SQL_BIGINT:
      return ftLargeint;
    case SQL_BIT:
      return ftBoolean;
    case SQL_BINARY:
    case SQL_VARBINARY:
      return ftBytes;
    case SQL_LONGVARBINARY:
      return ftBlob;
    case SQL_TYPE_DATE:
      return ftDate;
    case SQL_TYPE_TIME:
      return ftTime;
    case SQL_TYPE_TIMESTAMP:
      return ftDateTime;
    default:
      return ftUnknown;
  }
}

int ColumnSlotSize(TFieldType type, int size) {
  switch (type) {
    case ftString:
      // The text, its zero byte and the null flag: a 10-character column takes 12 bytes.
      return size + 2;
    case ftBytes:
      return size + 1;
    case ftMemo:
    case ftBlob:
    case ftInteger:
      // Four bytes of value (a 32-bit integer or the blob's reference) plus the flag.
      return 5;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 3;
    case ftFloat:
    case ftLargeint:
    case ftDate:
    case ftTime:
    case ftDateTime:
      return 9;
    default:
      return 1;
  }
}

}  // namespace quorvel
