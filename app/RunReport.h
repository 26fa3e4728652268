#pragma once
// The report of a run: CSV (RFC 4180, UTF-8) with a header line and one line per column.
#include <string>
#include <vector>

#include "app/ColumnOutcome.h"

namespace selvar {

// company,server,database,schema,table,column,outcome,rows,message. Every cell but rows
// is text; a text cell that begins with =, +, -, @, a tab, a carriage return or ' gets a ' in front,
// inside quotes, so that no spreadsheet takes it for a formula.
std::string RunReportCsv(const std::vector<TColumnOutcome>& outcomes);

// Writes the report to `path` atomically (a temporary file beside it, then a rename): a reader
// sees the old file or the whole new one. Raises Exception naming the file and the reason.
void WriteRunReport(const std::string& path, const std::vector<TColumnOutcome>& outcomes);

}  // namespace selvar
