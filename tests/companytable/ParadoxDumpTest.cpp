// selvar-pxdump's output, and the two commands run as scripts run them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "PxTestSupport.h"
#include "companytable/ParadoxDump.h"
#include "companytable/ParadoxWriter.h"

using namespace selvar;

namespace {

// Builds a two-row table in memory with the company columns and parses it as Podjetje.db. One name
// holds a comma, one holds quotes and one ServerName is blank, so the CSV dump has to quote some
// fields and leave one empty.
ParadoxTable CompanyTable(int codePage) {
  ParadoxWriteOptions options;
  options.codePage = codePage;
  const ParadoxRows rows = {{"Šumi, d.d.", "SQL1", "Sumi"}, {"\"Žito\"", "", "Zito"}};
  return ParadoxTable::Parse(BuildParadoxTable(CompanyTableColumns(), rows, options), "Podjetje.db");
}

TEST(ParadoxDump, CsvWithFieldNamesQuotingAndBlanks) {
  std::ostringstream out;
  const ParadoxTable table = CompanyTable(852);
  DumpParadoxCsv(out, table, ParadoxTextCodePage(table));
  // The first row comes from the field names. The comma-bearing name is quoted, the quoted name
  // has its quotes doubled, and the blank ServerName becomes an empty field.
  EXPECT_EQ(out.str(),
            "Podjetje,ServerName,DatabaseName\r\n"
            "\"Šumi, d.d.\",SQL1,Sumi\r\n"
            "\"\"\"Žito\"\"\",,Zito\r\n");
}

TEST(ParadoxDump, InfoNamesHeaderFactsAndFields) {
  std::ostringstream out;
  const ParadoxTable table = CompanyTable(1250);
  DumpParadoxInfo(out, table, ParadoxTextCodePage(table));
  const std::string info = out.str();
  // Each expected line is found by substring search, so the info text may hold other lines and may
  // put these in any order.
  for (const char* line : {"Version: 12 (Paradox 7.x)\n", "Code page: header 1250, language driver ansislov, text read as 1250\n",
                           "Block size: 2048\n", "Rows: 2\n", "Fields: 3\n",
                           "  2. ServerName A30 (width 30, offset 30)\n"})
    EXPECT_NE(info.find(line), std::string::npos) << line << "in:\n" << info;
}

TEST(ParadoxDump, CodePageFallsBackWhenTheTableHasNone) {
  std::string bytes = BuildParadoxTable(CompanyTableColumns(), {}, {});
  bytes[0x6A] = bytes[0x6B] = 0;  // no code-page word; the driver name still tells
  // With the code-page word at 0x6A zeroed, the language driver name alone still gives 1250.
  EXPECT_EQ(ParadoxTextCodePage(ParadoxTable::Parse(bytes, "t.db")), 1250);
  // The driver name is overwritten with text of the same 8 bytes, so no later header offset moves.
  const size_t driver = bytes.find("ansislov");
  bytes.replace(driver, 8, "unknown!");
  // With neither a code page nor a known driver, the result is 852, unless a second argument gives
  // another default, as with 1252 next.
  EXPECT_EQ(ParadoxTextCodePage(ParadoxTable::Parse(bytes, "t.db")), 852);
  EXPECT_EQ(ParadoxTextCodePage(ParadoxTable::Parse(bytes, "t.db"), 1252), 1252);
}

struct CommandResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the command through the shell with stdout and stderr sent to files in dir, then reads both
// files back in binary mode. The status is the exit code, or -1 if the process did not exit
// normally.
CommandResult Shell(const std::string& command, const TempDir& dir) {
  const std::string out = dir.File("stdout"), err = dir.File("stderr");
  const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  const auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

TEST(ParadoxCommands, WriteThenDumpRoundTrip) {
  TempDir dir;
  const std::string table = dir.File("Podjetje.db");
  const std::string csv = "Čevljarna Žiri,srv1,cevlji\r\n\"Šola, d.o.o.\",srv2,sola\r\n";
  std::ofstream(dir.File("in.csv"), std::ios::binary) << csv;
  // PXWRITE and PXDUMP name the two command binaries. The writer reads CSV rows from stdin and
  // writes the table in code page 852.
  const CommandResult write = Shell(std::string(PXWRITE) + " --codepage 852 '" + table + "' <'" + dir.File("in.csv") + "'", dir);
  ASSERT_EQ(write.status, 0) << write.err;
  const CommandResult dump = Shell(std::string(PXDUMP) + " '" + table + "'", dir);
  EXPECT_EQ(dump.status, 0);
  // The dump puts a row of field names ahead of the input rows and must give the input CSV back
  // byte for byte, CR LF line ends and quotes included.
  EXPECT_EQ(dump.out, "Podjetje,ServerName,DatabaseName\r\n" + csv);
  EXPECT_EQ(dump.err, "");
}

TEST(ParadoxCommands, RefusedFileGivesMessageAndStatus) {
  TempDir dir;
  // Three hundred 'x' bytes are not a Paradox table. Both the CSV form and the --info form must
  // write only the refusal to stderr and exit with 1.
  std::ofstream(dir.File("bad.db"), std::ios::binary) << std::string(300, 'x');
  for (const char* option : {"", "--info "}) {
    const CommandResult dump = Shell(std::string(PXDUMP) + " " + option + "'" + dir.File("bad.db") + "'", dir);
    EXPECT_EQ(dump.status, 1);
    EXPECT_EQ(dump.out, "");
    EXPECT_EQ(dump.err, "selvar-pxdump: File '" + dir.File("bad.db") + "' is not a Paradox table\n");
  }
  // With no file argument the dump exits with 2, which keeps it apart from the 1 of a refused
  // table.
  EXPECT_EQ(Shell(std::string(PXDUMP), dir).status, 2);
}

TEST(ParadoxCommands, WriterRefusesAValueThatDoesNotFit) {
  TempDir dir;
  // The name is 39 characters, past the 30-byte width of Podjetje. The writer exits with 1 and
  // names both the field and its width.
  std::ofstream(dir.File("in.csv")) << "Podjetje z zelo zelo zelo dolgim imenom,s,d\n";
  const CommandResult write = Shell(std::string(PXWRITE) + " '" + dir.File("t.db") + "' <'" + dir.File("in.csv") + "'", dir);
  EXPECT_EQ(write.status, 1);
  EXPECT_EQ(write.err,
            "selvar-pxwrite: Value 'Podjetje z zelo zelo zelo dolgim imenom' is longer than field 'Podjetje' (30)\n");
}

}  // namespace
