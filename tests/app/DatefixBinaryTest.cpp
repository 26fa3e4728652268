// selvar-datefix run as a scheduled job would run it: unattended, on the offscreen platform.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/app/ToolTestSupport.h"

using namespace selvar;

using namespace tooltest;

namespace {

// As cron, systemd and ssh run it: no display and no Qt platform named.
const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Takes the list by value, so kNoDisplay stays unchanged and each caller gets its own copy with
// one more entry.
std::vector<std::string> Plus(std::vector<std::string> environment, const std::string& change) {
  environment.push_back(change);
  return environment;
}

TEST(Datefix, UnattendedServerAndDatabaseRun) {
  TOOL_REQUIRE_SERVER();
  TempDir dir;
  WriteHives(dir, "");
  ScratchDatabase db("datefix_sn");
  db.Run("CREATE TABLE t (id integer, d date, ts timestamp, txt varchar(10));"
         "INSERT INTO t VALUES (1, '2010-01-01', '2010-01-01 12:00', '2050-01-01'),"
         "(2, '2109-12-31', '2110-01-01 00:00', '2050-01-01');"
         "CREATE VIEW v AS SELECT * FROM t;");
  // Rows as the run must leave them; the varchar column is compared too, to show that text holding
  // a date is left alone.
  const std::string expected = "1|2010-01-01|1910-01-01 12:00:00|2050-01-01\n"
                               "2|2009-12-30|2110-01-01 00:00:00|2050-01-01";
  // The second pass finds the table as the first left it and must change nothing more, so a
  // repeated scheduled run is harmless.
  for (int run = 0; run < 2; ++run) {
    std::string output;
    EXPECT_EQ(RunDatefix({"/A", "/SN=127.0.0.1", "/DN=" + db.Name()}, output), 0) << output;
    EXPECT_EQ(db.Run("SELECT * FROM t ORDER BY id"), expected) << "run " << run;
  }
}

TEST(Datefix, UnattendedAllCompaniesStopsWithStatusOne) {
  TOOL_REQUIRE_SERVER();
  TempDir dir;
  ScratchDatabase first("datefix_co1");
  ScratchDatabase third("datefix_co3");
  for (const ScratchDatabase* db : {&first, &third})
    db->Run("CREATE TABLE t (d timestamp); INSERT INTO t VALUES ('2088-08-08 08:08');");
  const std::string table = dir.File("Podjetje.db");
  // The middle company points at a database that does not exist on the server.
  WriteCompanyTable(table, {{"Prvo", "127.0.0.1", first.Name()},
                            {"Drugo", "127.0.0.1", "no_such_company_db"},
                            {"Tretje", "127.0.0.1", third.Name()}});
  WriteHives(dir, table);
  std::string output;
  // The run names the missing database and ends with status 1; the first company, listed before
  // it, was corrected, while the third, after it, keeps 2088.
  EXPECT_EQ(RunDatefix({"/A"}, output), 1);
  EXPECT_NE(output.find("no_such_company_db"), std::string::npos) << output;
  EXPECT_EQ(first.Run("SELECT d FROM t"), "1988-08-08 08:08:00");
  EXPECT_EQ(third.Run("SELECT d FROM t"), "2088-08-08 08:08:00");
}

TEST(Datefix, WrongCredentialsAreLoggedAndFailTheRun) {
  TOOL_REQUIRE_SERVER();
  TempDir dir;
  WriteHives(dir, "");
  // A password that is no hexadecimal text: the log line, then a failed connection.
  FILE* f = fopen(dir.File("HKEY_LOCAL_MACHINE.reg").c_str(), "w");
  fputs("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL]\n\"UserName\"=\"selvar\"\n"
        "\"Password\"=\"ZZ\"\n", f);
  fclose(f);
  std::string output;
  EXPECT_EQ(RunDatefix({"/A", "/SN=127.0.0.1", "/DN=db1"}, output), 1);
  // Checked as a substring, since the output also holds the failed connection's lines.
  EXPECT_NE(output.find("Napaka pri branju uporabika: '$ZZ' is not a valid integer value"), std::string::npos)
      << output;
}

TEST(Datefix, UnattendedWithoutADisplay) {
  TOOL_REQUIRE_SERVER();
  TempDir dir;
  WriteHives(dir, "");
  ScratchDatabase db("datefix_nodisplay");
  db.Run("CREATE TABLE t (d date); INSERT INTO t VALUES ('2050-01-01');");
  std::string output;
  // With all three variables taken from the environment, /A has to run without any display.
  EXPECT_EQ(RunProgram(kDatefix, {"/A", "/SN=127.0.0.1", "/DN=" + db.Name()}, kNoDisplay, output), 0) << output;
  EXPECT_EQ(db.Run("SELECT d FROM t"), "1950-01-01");
}

// Where the window cannot open, or no display answers: status 1 and one line, never an abort.
TEST(Datefix, NoDisplayEndsWithOneLine) {
  TempDir dir;
  WriteHives(dir, "");
  const std::string unreachable = "selvar-datefix: no display can be opened (DISPLAY=:7319); /A runs without one "
                                  "when none of QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY is set.\n";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string line;
    // When false, Qt may print its own lines first, and only the end of the output is compared.
    bool alone;  // else Qt's own notes may come first
  };
  const Case cases[] = {
      {"window, no display", {"/SN=127.0.0.1", "/DN=db1"}, kNoDisplay,
       "selvar-datefix: the window needs a display (DISPLAY is not set); /A runs without one.\n", true},
      {"window, a display that does not answer", {}, Plus(kNoDisplay, "DISPLAY=:7319"), unreachable, false},
      {"/A, a display that does not answer", {"/A", "/SN=127.0.0.1", "/DN=db1"}, Plus(kNoDisplay, "DISPLAY=:7319"),
       unreachable, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output;
    EXPECT_EQ(RunProgram(kDatefix, c.arguments, c.environment, output), 1) << output;
    // Cases marked alone must print exactly the one line and nothing else.
    if (c.alone)
      EXPECT_EQ(output, c.line);
    else
      EXPECT_TRUE(output.ends_with(c.line)) << output;
  }
}

// The README's unattended example as it stands there, from a shell without a display.
TEST(Datefix, ReadmeUnattendedExampleRunsWithoutADisplay) {
  TOOL_REQUIRE_SERVER();
  TempDir dir;
  WriteHives(dir, "");
  ScratchDatabase db("datefix_readme");
  db.Run("CREATE TABLE t (d timestamp); INSERT INTO t VALUES ('2077-07-07 07:07');");
  std::ifstream readme(std::string(SELVAR_SOURCE_DIR) + "/README.md");
  const std::string example = "selvar-datefix /SN=server /DN=database /A";
  std::string command;
  // Only the first README line holding the example is used, and from it only the example's own
  // text.
  for (std::string line; command.empty() && std::getline(readme, line);)
    if (line.find(example) != std::string::npos) command = line.substr(line.find(example), example.size());
  ASSERT_FALSE(command.empty()) << "README.md has no line with " << example;
  // 6 and 8 are the lengths of "server" and "database"; find reaches the /SN= and /DN= values
  // because the program name holds neither word.
  command.replace(command.find("server"), 6, "127.0.0.1");
  command.replace(command.find("database"), 8, db.Name());
  std::string output;
  // PATH starts with the build's bin directory, so the shell finds the built selvar-datefix by
  // name, as the README line calls it.
  EXPECT_EQ(RunProgram("/bin/sh", {"-c", command},
                       Plus(kNoDisplay, "PATH=" + std::string(SELVAR_BIN_DIR) + ":" + Env("PATH")), output),
            0)
      << command << "\n" << output;
  // The stored 2077 reads back as 1977, which shows that the shell run corrected the table.
  EXPECT_EQ(db.Run("SELECT d FROM t"), "1977-07-07 07:07:00");
}

}  // namespace
