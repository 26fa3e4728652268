#pragma once
// What selvar-pxdump prints: the facts of a table's header, or its rows as CSV.
#include <ostream>

namespace selvar {

class ParadoxTable;

// Version, code page, language driver, sizes, block and row counts, and one line per field
// with its type and size. codePage is the one the text is read in.
void DumpParadoxInfo(std::ostream& out, const ParadoxTable& table, int codePage);

// A line of field names, then one line per row in chain order, UTF-8, values as
// ParadoxValueText gives them.
void DumpParadoxCsv(std::ostream& out, const ParadoxTable& table, int codePage);

// The code page to read a table's text in: override when not 0, else the table's own when
// known and supported, else kDefaultTableCodePage.
int ParadoxTextCodePage(const ParadoxTable& table, int override = 0);

}  // namespace selvar
