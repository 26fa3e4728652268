// Editing through the query dataset on every cursor type it can be given, on each driver with
// its default options: whatever cursor the driver actually gives, the dataset uses only the
// fetches and bookmarks that cursor reports.
#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "DataSetTestSupport.h"
#include <quorvel/odbc/THstmt.h>

using namespace quorvel;
using namespace dstest;

namespace {

// Pairs a backend with the cursor type requested on the query's statement.
struct CursorCase {
  TBackend backend;
  SQLULEN cursorType;
};

std::string Describe(const CursorCase& c) {
  // Indexed by the ODBC cursor-type constants 0 to 3 in this order; for example, Server with
  // SQL_CURSOR_STATIC (3) gives "ServerStatic".
  static const char* const types[] = {"ForwardOnly", "Keyset", "Dynamic", "Static"};
  return std::string(c.backend == TBackend::Sqlite ? "Sqlite" : "Server") + types[c.cursorType];
}
// Used as the suffix of each generated test name, so each case appears as, for example,
// ServerDynamic.
std::string CaseName(const ::testing::TestParamInfo<CursorCase>& info) { return Describe(info.param); }
// gtest finds this through argument-dependent lookup and shows the same name in failure messages.
void PrintTo(const CursorCase& c, std::ostream* out) { *out << Describe(c); }

class QueryDataSetCursorTypes : public DataSetTest, public ::testing::WithParamInterface<CursorCase> {
 protected:
  void SetUp() override {
    // Skips the case when Use reports that the backend cannot be reached.
    if (!Use(GetParam().backend)) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
    UseSame(*reader);
    // The cursor type and the live, editable options are set before any test opens the query.
    q->hStmt().SetCursorType(GetParam().cursorType);
    q->SetRequestLive(true);
    q->SetEditable(true);
  }

  // The rows through the second connection, each "id|name|city".
  std::vector<std::string> Rows(const std::string& t) {
    // Reads through `reader` rather than through q, so the check shows what the table holds and
    // not the values q has in its own buffers.
    THstmt s;
    s.SetHdbc(reader);
    s.SetSQL("SELECT id, name, city FROM " + t + " ORDER BY id");
    s.Execute();
    std::vector<std::string> rows;
    while (s.FetchNext())
      rows.push_back(s.ColString(1) + "|" + s.ColString(2) + "|" + s.ColString(3));
    return rows;
  }
  TField& F(const char* name) { return *q->FieldByName(name); }

  // Created when the fixture is constructed, so it already exists when SetUp passes it to UseSame.
  THdbc* reader = [this] { return new THdbc(&form); }();
};

INSTANTIATE_TEST_SUITE_P(
    Drivers, QueryDataSetCursorTypes,
    ::testing::Values(CursorCase{TBackend::Sqlite, SQL_CURSOR_FORWARD_ONLY},
                      CursorCase{TBackend::Sqlite, SQL_CURSOR_KEYSET_DRIVEN},
                      CursorCase{TBackend::Sqlite, SQL_CURSOR_DYNAMIC},
                      CursorCase{TBackend::Sqlite, SQL_CURSOR_STATIC},
                      CursorCase{TBackend::Server, SQL_CURSOR_FORWARD_ONLY},
                      CursorCase{TBackend::Server, SQL_CURSOR_KEYSET_DRIVEN},
                      CursorCase{TBackend::Server, SQL_CURSOR_DYNAMIC},
                      CursorCase{TBackend::Server, SQL_CURSOR_STATIC}),
    CaseName);

// Moves forward only, so that a forward-only cursor takes the same steps.
TEST_P(QueryDataSetCursorTypes, EditPostCancelRefreshAndDelete) {
  const std::string t = Table("id integer primary key, name varchar(20), city varchar(20)");
  for (int i = 1; i <= 3; ++i)
    Run("INSERT INTO " + t + " VALUES (" + std::to_string(i) + ", 'row " + std::to_string(i) +
        "', 'city " + std::to_string(i) + "')");
  OpenQuery("SELECT id, name, city FROM " + t + " ORDER BY id");
  // With ORDER BY id, opening the query leaves it on the row with id 1.
  ASSERT_EQ(F("id").AsInteger(), 1);

  q->Edit();
  F("name").SetAsString("changed");
  q->Post();
  EXPECT_EQ(F("name").AsString(), "changed");
  EXPECT_EQ(Rows(t)[0], "1|changed|city 1");

  q->Edit();
  F("city").SetAsString("never");
  // Cancel drops the unposted city but keeps the name that was posted before.
  q->Cancel();
  EXPECT_EQ(F("city").AsString(), "city 1");
  EXPECT_EQ(F("name").AsString(), "changed");

  // The change comes from the other connection, so Refresh must read row 1 again from the database
  // to show it.
  Exec(*reader, "UPDATE " + t + " SET city = 'elsewhere' WHERE id = 1");
  q->Refresh();
  EXPECT_EQ(F("city").AsString(), "elsewhere");

  q->Next();
  ASSERT_EQ(F("id").AsInteger(), 2);
  // Deleting row 2 moves the dataset on to the next row, id 3.
  q->Delete();
  EXPECT_EQ(F("id").AsInteger(), 3);
  EXPECT_EQ(Rows(t), (std::vector<std::string>{"1|changed|elsewhere", "3|row 3|city 3"}));
  q->Edit();
  F("name").SetAsString("last");
  q->Post();
  // Posting the edit leaves the dataset on the same row.
  EXPECT_EQ(F("id").AsInteger(), 3);
  EXPECT_EQ(Rows(t), (std::vector<std::string>{"1|changed|elsewhere", "3|last|city 3"}));
  q->Next();
  // Row 3 is the last row, so moving past it sets Eof.
  EXPECT_TRUE(q->Eof());
}

}  // namespace
