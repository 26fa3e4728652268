// selvar-datefix /A over a company table with several companies at once (/J=), /CONTINUE,
// and the strict command line, through the binary against the test server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/app/ToolTestSupport.h"

using namespace selvar;
using namespace tooltest;

namespace {


// The company's digit of a report line "Podjetje N,127.0.0.1,<database>,public,a|b,d|ts,corrected,1,...";
// empty for any other line.
std::string CorrectedCompany(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const auto digit = [](const std::string& s) { return s.size() == 1 && s[0] >= '0' && s[0] <= '9'; };
  if (fields.size() < 9 || !fields[0].starts_with("Podjetje ") || !digit(fields[0].substr(9)) ||
      fields[1] != "127.0.0.1" || fields[2].empty() || fields[3] != "public" || (fields[4] != "a" && fields[4] != "b") ||
      (fields[5] != "d" && fields[5] != "ts") || fields[6] != "corrected" || fields[7] != "1")
    return "";
  return fields[0].substr(9);
}

// Whether `text` holds `before`, seconds as digits, a point and one digit, then `after`.
bool HasWithSeconds(const std::string& text, const std::string& before, const std::string& after) {
  const auto isDigit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
    size_t i = at + before.size();
    const size_t digits = i;
    while (isDigit(i)) ++i;
    if (i == digits || i >= text.size() || text[i] != '.' || !isDigit(i + 1)) continue;
    if (text.compare(i + 2, after.size(), after) == 0) return true;
  }
  return false;
}

// Companies whose databases have two tables with dates to move; the UPDATEs of the second
// take a tenth of a second each (a statement trigger that sleeps), so that companies overlap.
class Companies : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveServer()) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
  }

  void Create(int count) {
    for (int i = 0; i < count; ++i) {
      databases_.push_back(std::make_unique<ScratchDatabase>("datefix_j"));
      databases_.back()->Run(
          "CREATE TABLE a (d date, ts timestamp);"
          "INSERT INTO a VALUES ('2050-06-15', '2100-03-01 10:00'), ('1999-01-01', NULL);"
          "CREATE TABLE b (d date);"
          "INSERT INTO b VALUES ('20" + std::to_string(10 + i) + "-05-05');"
          "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS "
          "$$BEGIN PERFORM pg_sleep(0.1); RETURN NULL; END$$;"
          "CREATE TRIGGER slow BEFORE UPDATE ON b FOR EACH STATEMENT EXECUTE FUNCTION slow();");
    }
  }

  // The company table: company i is "Podjetje i", on the test server; `unreachable` names a
  // row whose database does not exist.
  void WriteTable(int unreachable = -1) {
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < databases_.size(); ++i)
      rows.push_back({"Podjetje " + std::to_string(i + 1), "127.0.0.1",
                      static_cast<int>(i) == unreachable ? "no_such_company_db" : databases_[i]->Name()});
    const std::string table = dir_.File("Podjetje.db");
    WriteCompanyTable(table, rows);
    WriteHives(dir_, table);
  }

  std::string Data(size_t i) const { return databases_[i]->Run("SELECT * FROM a ORDER BY d; SELECT * FROM b"); }

  TempDir dir_;
  std::vector<std::unique_ptr<ScratchDatabase>> databases_;
};

const std::string kCorrected = "1950-06-15|2000-02-29 10:00:00\n1999-01-01|";

TEST_F(Companies, AtOnceAsInOrder) {
  Create(6);
  WriteTable();
  std::string reports[2];
  std::string outputs[2];
  std::vector<std::string> data[2];
  for (int run = 0; run < 2; ++run) {
    const std::string report = dir_.File("report" + std::to_string(run) + ".csv");
    const std::vector<std::string> jobs = {"/J=1", "/j=4"};
    EXPECT_EQ(RunDatefix({"/A", jobs[run], "/REPORT=" + report}, outputs[run]), 0) << outputs[run];
    reports[run] = ReadFile(report);
    for (size_t i = 0; i < databases_.size(); ++i) {
      data[run].push_back(Data(i));
      // The second run finds nothing to move: back to the values of before.
      databases_[i]->Run("UPDATE a SET d = d + 36525 WHERE d < '1999-01-01';"
                         "UPDATE a SET ts = ts + interval '36525 days';"
                         "UPDATE b SET d = d + 36525");
    }
  }
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_EQ(data[0], data[1]);
  EXPECT_EQ(data[1][0], kCorrected + "\n1910-05-05");
  EXPECT_EQ(data[1][5], kCorrected + "\n1915-05-05");
  // The report keeps the company table's order: six companies, three columns each.
  std::vector<std::string> companies;
  for (size_t end = reports[1].find('\n'); end != std::string::npos;) {
    const size_t start = end + 1;
    end = reports[1].find('\n', start);
    const std::string company = CorrectedCompany(reports[1].substr(start, end - start));
    if (!company.empty()) companies.push_back(company);
  }
  EXPECT_EQ(companies, (std::vector<std::string>{"1", "1", "1", "2", "2", "2", "3", "3", "3", "4", "4", "4", "5",
                                                  "5", "5", "6", "6", "6"}))
      << reports[1];

  // Standard error: a line when each company starts and ends, and each company's summary
  // right before its end line, whatever ran beside it.
  for (const std::string& output : outputs) {
    for (int i = 1; i <= 6; ++i) {
      const std::string place = "company " + std::to_string(i) + "/6 ";
      EXPECT_NE(output.find(place + "started: Podjetje " + std::to_string(i) + " (server 127.0.0.1, database "),
                std::string::npos)
          << output;
      EXPECT_TRUE(HasWithSeconds(output,
                                 "database " + databases_[i - 1]->Name() +
                                     ": 2 tables visited, 3 columns corrected, 3 rows changed, 0 columns not corrected\n" +
                                     place + "corrected: Podjetje " + std::to_string(i) +
                                     ": 2 tables, 3 columns corrected, 3 rows changed, ",
                                 " s\n"))
          << output;
    }
  }
}

TEST_F(Companies, UnreachableCompanyStopsTheRunOrIsPassedOver) {
  Create(6);
  WriteTable(2);
  const std::string report = dir_.File("stop.csv");
  std::string output;
  // Without /CONTINUE the failure stops the others: those under way after their current
  // statement, the rest are not started.
  EXPECT_EQ(RunDatefix({"/A", "/J=2", "/REPORT=" + report}, output), 1) << output;
  EXPECT_NE(output.find("Podjetje \"Podjetje 3\" (row 3, ServerName \"127.0.0.1\", DatabaseName "
                        "\"no_such_company_db\"): "),
            std::string::npos)
      << output;
  const std::string stopped = ReadFile(report);
  EXPECT_NE(stopped.find("\nPodjetje 3,127.0.0.1,no_such_company_db,,,,stopped,0,\"Podjetje \"\"Podjetje 3\"\""),
            std::string::npos)
      << stopped;
  for (const char* notStarted : {"5", "6"}) {
    const size_t i = std::stoi(notStarted) - 1;
    EXPECT_NE(stopped.find("\nPodjetje " + std::string(notStarted) + ",127.0.0.1," + databases_[i]->Name() +
                           ",,,,not started,0,\"the run stopped: Podjetje \"\"Podjetje 3\"\""),
              std::string::npos)
        << stopped;
    EXPECT_EQ(Data(i), "1999-01-01|\n2050-06-15|2100-03-01 10:00:00\n20" + std::to_string(10 + i) + "-05-05");
  }

  // With /CONTINUE every other company is corrected; the failed one is named, with its reason,
  // on the last line and in the report.
  output.clear();
  EXPECT_EQ(RunDatefix({"/A", "/J=2", "/CONTINUE", "/REPORT=" + report}, output), 1) << output;
  for (size_t i = 0; i < databases_.size(); ++i) {
    if (i == 2) continue;
    EXPECT_EQ(Data(i), kCorrected + "\n19" + std::to_string(10 + i) + "-05-05") << i;
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  const std::string last = output.substr(output.rfind('\n') + 1);
  EXPECT_TRUE(last.starts_with("Selvar datefix: 1 company failed: Podjetje \"Podjetje 3\" (row 3, "))
      << output;
  EXPECT_NE(last.find("database \"no_such_company_db\" does not exist"), std::string::npos) << last;
  const std::string continued = ReadFile(report);
  EXPECT_NE(continued.find("\nPodjetje 3,127.0.0.1,no_such_company_db,,,,failed,0,\"Podjetje \"\"Podjetje 3\"\""),
            std::string::npos)
      << continued;
  EXPECT_EQ(continued.find("not started"), std::string::npos) << continued;
  EXPECT_NE(continued.find("\nPodjetje 6,"), std::string::npos) << continued;
}

TEST(CommandLineOfTheBinary, MisspeltSwitchChangesNothing) {
  TOOL_REQUIRE_SERVER();
  TempDir dir;
  WriteHives(dir, "");
  ScratchDatabase db("datefix_cli");
  db.Run("CREATE TABLE t (d date); INSERT INTO t VALUES ('2050-01-01');");
  std::string output;
  EXPECT_EQ(RunDatefix({"/A", "/PREVEIW", "/SN=127.0.0.1", "/DN=" + db.Name()}, output), 1);
  EXPECT_NE(output.find("Unknown switch \"/PREVEIW\". Known switches: /A, "), std::string::npos) << output;
  EXPECT_EQ(db.Run("SELECT d FROM t"), "2050-01-01");

  output.clear();
  EXPECT_EQ(RunDatefix({"/A", "/J=0"}, output), 1);
  EXPECT_NE(output.find("Invalid value in \"/J=0\""), std::string::npos) << output;

  // Usage and version need no display and no server.
  for (const char* help : {"--help", "/?"}) {
    output.clear();
    EXPECT_EQ(RunProgram(kDatefix, {help}, {"QT_QPA_PLATFORM=", "DISPLAY="}, output), 0) << help;
    EXPECT_NE(output.find("/J=N"), std::string::npos) << output;
  }
  output.clear();
  EXPECT_EQ(RunProgram(kDatefix, {"--version"}, {"QT_QPA_PLATFORM=", "DISPLAY="}, output), 0);
  EXPECT_TRUE(output.starts_with("selvar-datefix ")) << output;
}

}  // namespace
