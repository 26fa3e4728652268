#pragma once
// Writes Paradox 7 tables (unkeyed, no BLOB fields): company tables for tests and demos.
#include <string>
#include <vector>

namespace selvar {

struct ParadoxColumn {
  std::string name;  // UTF-8
  char type = 'A';   // A, S, I, +, N, $, D, T, @ or L
  int size = 0;      // width of an alpha column, 1 to 255
};

struct ParadoxWriteOptions {
  int codePage = 1250;    // of the text and the field names; 1250, 852, 437, 1252, ...
  int blockSizeKB = 2;    // 1, 2, 4, 8, 16 or 32
  std::string tableName;  // the name kept in the header; WriteParadoxTable uses the file's
};

using ParadoxRows = std::vector<std::vector<std::string>>;

// Podjetje, ServerName and DatabaseName, alpha of 30.
std::vector<ParadoxColumn> CompanyTableColumns();

// The bytes of a table. Values are UTF-8 text, empty for blank: numbers in decimal, dates
// "yyyy-mm-dd", times "hh:mm:ss[.zzz]", timestamps "yyyy-mm-dd hh:mm:ss[.zzz]", logicals
// "True" or "False". A value that does not fit its column (too long, not representable in
// the code page, out of range, malformed) throws EDatabaseError: nothing is cut or replaced.
std::string BuildParadoxTable(const std::vector<ParadoxColumn>& columns, const ParadoxRows& rows,
                              const ParadoxWriteOptions& options = {});

void WriteParadoxTable(const std::string& path, const std::vector<ParadoxColumn>& columns,
                       const ParadoxRows& rows, ParadoxWriteOptions options = {});

}  // namespace selvar
