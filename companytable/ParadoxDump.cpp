/*
 * Prints a table for selvar-pxdump, either as a header summary or as CSV rows. ParadoxTextCodePage
 * picks the code page the caller hands to both dump functions; field names and values are
 * converted from it to UTF-8 on output.
 */
#include "companytable/ParadoxDump.h"

#include <vector>

#include "companytable/Csv.h"
#include "companytable/LanguageDriver.h"
#include "companytable/ParadoxTable.h"
#include "companytable/ParadoxValue.h"
#include "platform/CodePage.h"

namespace selvar {

int ParadoxTextCodePage(const ParadoxTable& table, int override) {
  if (override) return override;
  const int own = table.CodePage();
  // A table whose own code page is 0 or not supported by the platform layer is read as 852, so
  // text is never read in an unknown code page.
  return own && platform::CodePageSupported(own) ? own : kDefaultTableCodePage;
}

void DumpParadoxInfo(std::ostream& out, const ParadoxTable& table, int codePage) {
  out << "File: " << table.Name() << "\n";
  out << "Version: " << table.Version() << " (Paradox " << table.VersionText() << ")\n";
  out << "Table type: "
      << (table.KeyFieldCount() ? "keyed (" + std::to_string(table.KeyFieldCount()) + " key fields)"
                                : std::string("unkeyed"))
      << "\n";
  out << "Code page: header " << table.HeaderCodePage() << ", language driver "
      << (table.LanguageDriverName().empty() ? "(none)" : table.LanguageDriverName())
      << ", text read as " << codePage << "\n";
  out << "Header size: " << table.HeaderSize() << "\n";
  out << "Block size: " << table.BlockSize() << "\n";
  out << "Record size: " << table.RecordSize() << "\n";
  // The chain count stays 0 for a table without rows, because the chain is not walked then, while
  // the file count comes straight from the header.
  out << "Blocks: " << table.ChainBlocks() << " in the chain, " << table.TotalBlocks() << " in the file\n";
  out << "Rows: " << table.RowCount() << "\n";
  out << "Fields: " << table.Fields().size() << "\n";
  size_t i = 0;
  for (const ParadoxField& f : table.Fields())
    out << "  " << ++i << ". " << TableTextToUtf8(f.name, codePage) << " "
        << ParadoxTypeText(f.type, f.size) << " (width " << f.width << ", offset " << f.offset << ")\n";
}

// The values vector is filled once with the field names for the first line and then reused for
// every row, keeping one slot per field.
void DumpParadoxCsv(std::ostream& out, const ParadoxTable& table, int codePage) {
  const std::vector<ParadoxField>& fields = table.Fields();
  std::vector<std::string> values;
  for (const ParadoxField& f : fields) values.push_back(TableTextToUtf8(f.name, codePage));
  out << CsvRecord(values);
  for (size_t row = 0; row < table.RowCount(); ++row) {
    for (size_t i = 0; i < fields.size(); ++i)
      values[i] = ParadoxValueText(fields[i], table.FieldBytes(row, i), codePage);
    out << CsvRecord(values);
  }
}

}  // namespace selvar
