// selvar-datefix run as a scheduled job would run it: unattended, on the offscreen platform.
#include <gtest/gtest.h>

#include "tests/app/ToolTestSupport.h"

using namespace selvar;

using namespace tooltest;

namespace {

const std::string kProgram = std::string(SELVAR_BIN_DIR) + "/selvar-datefix";

int RunDatefix(const std::vector<std::string>& arguments, std::string& output) {
  return RunProgram(kProgram, arguments, {"QT_QPA_PLATFORM=offscreen"}, output);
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
  const std::string expected = "1|2010-01-01|1910-01-01 12:00:00|2050-01-01\n"
                               "2|2009-12-30|2110-01-01 00:00:00|2050-01-01";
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
  WriteCompanyTable(table, {{"Prvo", "127.0.0.1", first.Name()},
                            {"Drugo", "127.0.0.1", "no_such_company_db"},
                            {"Tretje", "127.0.0.1", third.Name()}});
  WriteHives(dir, table);
  std::string output;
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
  EXPECT_NE(output.find("Napaka pri branju uporabika: '$ZZ' is not a valid integer value"), std::string::npos)
      << output;
}

}  // namespace
