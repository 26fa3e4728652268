#pragma once
// One result column of a statement: its description and the buffers of a whole row set.
#include <sqltypes.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <quorvel/framework/TMemoryStream.h>

namespace quorvel {

struct TColumnRec {
  // Row r (1-based) of the row set lives at value + (r - 1) * elemSize. Null for long
  // columns and for types that are not bound.
  char* value = nullptr;
  std::unique_ptr<char[]> storage;  // owns `value` unless a row operation points it elsewhere
  size_t elemSize = 0;
  // One length or SQL_NULL_DATA per row; the first starts at SQL_NULL_DATA.
  std::unique_ptr<SQLLEN[]> indicator;
  SQLSMALLINT cType = 0;
  SQLSMALLINT sqlType = 0;      // the described type after folding the wide and GUID types
  std::unique_ptr<TMemoryStream> stream;  // long columns only
  bool isLong = false;          // SQL_LONGVARCHAR or SQL_LONGVARBINARY: read with SQLGetData
  bool read = false;            // the long value of the current row has been read
  // The row (0: none) and the fetch whose long value the stream holds, read or written:
  // a row operation writes a long value only where it is known.
  int streamRow = 0;
  uint64_t streamFetch = 0;
  void Holds(int row, uint64_t fetch) {
    streamRow = row;
    streamFetch = fetch;
  }
  // A written value is the one later reads give back, not the database's.
  void Written(int row, uint64_t fetch) {
    read = true;
    Holds(row, fetch);
  }
  bool HoldsLong(int row, uint64_t fetch) const { return streamRow == row && streamFetch == fetch; }
  // With a row set fetched one row at a time: each row's long value (length or
  // SQL_NULL_DATA, and its bytes).
  std::vector<std::pair<SQLLEN, std::string>> rowValues;
  // Per row: the length a value had when it was marked SQL_COLUMN_IGNORE; a key left out
  // of the values is still compared with its whole value.
  std::vector<SQLLEN> ignoredSize;
  bool primary = false;         // part of the row identifier
  SQLULEN columnSize = 0;
  SQLSMALLINT decimalDigits = 0;
  SQLSMALLINT nullable = 2;     // SQL_NULLABLE_UNKNOWN until described

  char* Value(size_t row) const { return value ? value + (row - 1) * elemSize : nullptr; }
};

}  // namespace quorvel
