// selvar-pxwrite [options] FILE < rows.csv: writes a Paradox 7 table from CSV rows (UTF-8),
// by default a company table (Podjetje, ServerName, DatabaseName, alpha of 30).
#include <cstdlib>
#include <iostream>
#include <string>

#include "companytable/Csv.h"
#include "companytable/ParadoxWriter.h"
#include <quorvel/framework/Exception.h>

using namespace quorvel;
using namespace selvar;

namespace {

// Prints the usage text to standard error; the 2 it returns is the exit status for a wrong command
// line.
int Usage() {
  std::cerr << "usage: selvar-pxwrite [--codepage N] [--block-size KB] [--fields SPEC] [--header] FILE\n"
               "  reads the rows as CSV (UTF-8) from standard input\n"
               "  --codepage N     code page of the table's text (default 1250)\n"
               "  --block-size KB  1, 2, 4, 8, 16 or 32 (default 2)\n"
               "  --fields SPEC    e.g. \"Podjetje:A30,ServerName:A30,Stevilka:I\"; types A (with\n"
               "                   size), S, I, +, N, $, D, T, @, L; default the company table\n"
               "  --header         skip the first input line (field names)\n";
  return 2;
}

// "Name:A30,Other:I" into columns.
std::vector<ParadoxColumn> ParseFields(const std::string& spec) {
  std::vector<ParadoxColumn> columns;
  size_t start = 0;
  // Looping while start <= size turns a trailing comma into an empty item, which is refused.
  while (start <= spec.size()) {
    size_t end = spec.find(',', start);
    if (end == std::string::npos) end = spec.size();
    const std::string item = spec.substr(start, end - start);
    // Using rfind lets a field name itself contain colons.
    const size_t colon = item.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= item.size())
      throw Exception("Field '" + item + "' is not of the form NAME:TYPE");
    ParadoxColumn c;
    c.name = item.substr(0, colon);
    c.type = item[colon + 1];
    const std::string size = item.substr(colon + 2);
    if (!size.empty()) {
      // Limiting the size to three digits keeps std::stoi from overflowing.
      if (size.find_first_not_of("0123456789") != std::string::npos || size.size() > 3)
        throw Exception("Field '" + item + "' has an invalid size");
      c.size = std::stoi(size);
    }
    columns.push_back(c);
    start = end + 1;
  }
  return columns;
}

}  // namespace

int main(int argc, char** argv) {
  ParadoxWriteOptions options;
  std::string fields, path;
  bool header = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--codepage" && i + 1 < argc) {
      // Option values are not checked here; BuildParadoxTable refuses block sizes outside its list
      // and code pages it cannot convert.
      options.codePage = std::atoi(argv[++i]);
    } else if (arg == "--block-size" && i + 1 < argc) {
      options.blockSizeKB = std::atoi(argv[++i]);
    } else if (arg == "--fields" && i + 1 < argc) {
      fields = argv[++i];
    } else if (arg == "--header") {
      header = true;
    } else if (arg.starts_with("-") || !path.empty()) {
      return Usage();
    } else {
      path = arg;
    }
  }
  if (path.empty()) return Usage();
  try {
    const std::vector<ParadoxColumn> columns = fields.empty() ? CompanyTableColumns() : ParseFields(fields);
    ParadoxRows rows;
    std::vector<std::string> record;
    // Every record is read before anything is written; with --header the first record is dropped.
    for (bool first = true; ReadCsvRecord(std::cin, record); first = false)
      if (!(first && header)) rows.push_back(record);
    WriteParadoxTable(path, columns, rows, options);
  } catch (const Exception& e) {
    std::cerr << "selvar-pxwrite: " << e.Message() << "\n";
    return 1;
  }
  return 0;
}
