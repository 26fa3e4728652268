/*
 * Tests TOEAdministrator against data sources that PrivateOdbcConfig writes into user and system
 * configuration files. The fixture writes two of each before every test and empties both files
 * afterwards. Each test picks a type with SetDataSourceType and then reads DataSources and
 * DataSourceDriver. A trace hook counts FillDataSources calls, which shows that the lists are
 * filled once and filled again only after Refresh or SetDataSourceType. The remaining cases cover
 * an empty configuration, names cut to 255 characters, and name checks in SetDataSource.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PrivateOdbcConfig.h"
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/TOEAdministrator.h>

using namespace quorvel;

namespace {
using Names = std::vector<std::string>;

// Copies the list into a vector so gtest can compare it and print it on failure.
Names Lines(const TStrings& list) { return Names(list.begin(), list.end()); }

// Two user and two system data sources; descriptions are the drivers' names.
class AdministratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // User_Lite's Description line differs from its driver, yet DataSourceDriver is expected to
    // return "SQLite3" for it.
    PrivateOdbcConfig::WriteUserDsns(
        "[user_pg]\nDriver = SQL Server\nDatabase = db3\n\n"
        "[User_Lite]\nDriver = SQLite3\nDescription = not the driver\n");
    PrivateOdbcConfig::WriteSystemDsns(
        "[sys_pg]\nDriver = SQL Server\n\n"
        "[sys_unicode]\nDriver = PostgreSQL Unicode\n");
  }
  void TearDown() override {
    // Emptying both files keeps one test's data sources out of the next test.
    PrivateOdbcConfig::WriteUserDsns("");
    PrivateOdbcConfig::WriteSystemDsns("");
  }
  TOEAdministrator admin;
};
}  // namespace

TEST_F(AdministratorTest, ListsDataSourcesByTypeWithDescriptionsInStep) {
  struct Case {
    TDataSourceType type;
    Names names;
    Names drivers;
  } cases[] = {
      {dsUser, {"user_pg", "User_Lite"}, {"SQL Server", "SQLite3"}},
      {dsSystem, {"sys_pg", "sys_unicode"}, {"SQL Server", "PostgreSQL Unicode"}},
      {dsDefault,
       {"user_pg", "User_Lite", "sys_pg", "sys_unicode"},
       {"SQL Server", "SQLite3", "SQL Server", "PostgreSQL Unicode"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    admin.SetDataSourceType(c.type);
    // dsDefault lists user sources first and system sources after them, each in file order. ASSERT
    // stops here because the driver loop below walks c.names.
    ASSERT_EQ(Lines(admin.DataSources()), c.names);
    Names drivers;
    // Drivers are looked up in the same order as the names, so the two vectors pair up index by
    // index.
    for (const std::string& name : c.names) drivers.push_back(admin.DataSourceDriver(name));
    EXPECT_EQ(drivers, c.drivers);
  }
}

// Matching ignores case but must be exact: "sys_p" is not taken as a prefix of "sys_pg", and the
// empty name finds nothing.
TEST_F(AdministratorTest, DataSourceDriverIgnoresCaseAndKnowsOnlyListedNames) {
  struct Case {
    TDataSourceType type;
    const char* name;
    const char* driver;
  } cases[] = {
      {dsDefault, "USER_PG", "SQL Server"},
      {dsDefault, "user_lite", "SQLite3"},
      {dsDefault, "Sys_Unicode", "PostgreSQL Unicode"},
      {dsDefault, "sys_p", ""},
      {dsDefault, "", ""},
      {dsUser, "sys_pg", ""},  // a system data source is not listed among the user's
      {dsSystem, "SYS_PG", "SQL Server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    admin.SetDataSourceType(c.type);
    EXPECT_EQ(admin.DataSourceDriver(c.name), c.driver);
  }
}

TEST_F(AdministratorTest, AsksTheDriverManagerOnlyWhenStale) {
  int fills = 0;
  TTraceHook previous = SetTraceHook([&](const char* op) {
    if (std::strcmp(op, "TOEAdministrator.FillDataSources") == 0) ++fills;
  });
  // The first read fills the lists. The file written next replaces every user source, but it stays
  // unseen until the lists go stale.
  const TStrings* first = &admin.DataSources();
  PrivateOdbcConfig::WriteUserDsns("[added_later]\nDriver = SQLite3\n");
  const TStrings* second = &admin.DataSources();
  // DataSourceDriver answers from the same cached lists, so the new name is still unknown.
  EXPECT_EQ(admin.DataSourceDriver("added_later"), "");
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(first, second);
  EXPECT_EQ(Lines(*second), (Names{"user_pg", "User_Lite", "sys_pg", "sys_unicode"}));

  // Refresh only marks the lists stale. The lookup two lines down refills them, and DataSources
  // reuses that fill, so the count reaches 2.
  admin.Refresh();
  EXPECT_EQ(fills, 1) << "Refresh alone calls nothing";
  EXPECT_EQ(admin.DataSourceDriver("ADDED_LATER"), "SQLite3");
  EXPECT_EQ(Lines(admin.DataSources()), (Names{"added_later", "sys_pg", "sys_unicode"}));
  EXPECT_EQ(fills, 2);

  admin.SetDataSourceType(dsDefault);  // even the same type makes the lists stale
  admin.DataSources();
  EXPECT_EQ(fills, 3);
  // Restoring the earlier hook keeps later tests from touching this test's counter.
  SetTraceHook(previous);
}

TEST_F(AdministratorTest, NoDataSourcesGiveEmptyAnswers) {
  PrivateOdbcConfig::WriteUserDsns("");
  PrivateOdbcConfig::WriteSystemDsns("");
  for (TDataSourceType type : {dsDefault, dsUser, dsSystem}) {
    admin.SetDataSourceType(type);
    EXPECT_TRUE(admin.DataSources().Empty());
    EXPECT_EQ(admin.DataSourceDriver("user_pg"), "");
  }
}

// A 300-character name comes back as its first 255 characters, and its driver is cut to 255 in the
// same way.
TEST_F(AdministratorTest, OverlongNamesArriveCutToTheBuffer) {
  const std::string name(300, 'n');
  PrivateOdbcConfig::WriteUserDsns("");
  PrivateOdbcConfig::WriteSystemDsns("[" + name + "]\nDriver = " + std::string(300, 'd') + "\n");
  ASSERT_EQ(admin.DataSources().Count(), 1);
  EXPECT_EQ(admin.DataSources()[0], name.substr(0, 255));
  EXPECT_EQ(admin.DataSourceDriver(name.substr(0, 255)), std::string(255, 'd'));
}

TEST(Administrator, DataSourceKeepsOnlyValidNamesAndEmptyText) {
  TOEAdministrator admin;
  struct Case {
    const char* input;
    const char* stored;
  } cases[] = {
      {"  selvar_db1  ", "selvar_db1"},
      {"bad[name]", "selvar_db1"},  // rejected by the installer library: previous value stays
      {"a;b", "selvar_db1"},
      {"other", "other"},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    // Input is trimmed before it is checked. An invalid name leaves the stored value unchanged,
    // and all-blank input stores an empty text.
    admin.SetDataSource(c.input);
    EXPECT_EQ(admin.DataSource(), c.stored) << c.input;
  }
  EXPECT_TRUE(TOEAdministrator::ValidDataSource("user_pg"));
  EXPECT_FALSE(TOEAdministrator::ValidDataSource("x{y}"));
  // ValidDataSource rejects the empty name, even though SetDataSource stores an empty value for
  // blank input.
  EXPECT_FALSE(TOEAdministrator::ValidDataSource(""));
}
