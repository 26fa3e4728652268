/*
 * Tests TOECatalog against a live database in db1, reached through the driver named "SQL Server".
 * Every database test is skipped when SELVAR_PG_PORT is unset. The suite creates its objects once
 * over a separate admin connection and drops them at the end. Each object name carries a
 * per-process prefix, so the tests pick their own rows out of the whole catalog. Each test owns a
 * THdbc and a TOECatalog under one TComponent, and the catalog adopts that connection.
 * DriverManagerTrace records the arguments of the ODBC calls, and a trace hook counts queries. The
 * tests without a fixture cover connection following, errors without a connection, and the
 * table-type helpers.
 */
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DriverManagerTrace.h"
#include "PrivateOdbcConfig.h"
#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TOECatalog.h>

using namespace quorvel;

namespace {
using Names = std::vector<std::string>;

Names Lines(const TStrings& list) { return Names(list.begin(), list.end()); }

// The part of `names` that starts with `prefix`, in its order.
Names WithPrefix(const TStrings& names, const std::string& prefix) {
  Names kept;
  // rfind with position 0 only checks whether n starts with prefix.
  for (const std::string& n : names)
    if (n.rfind(prefix, 0) == 0) kept.push_back(n);
  return kept;
}

void OpenDb1(THdbc& db) {
  db.SetDriver("SQL Server");
  // User and password come from the environment. Without them the user is "selvar" and the
  // password is empty.
  db.SetUserName(std::getenv("SELVAR_PG_USER") ? std::getenv("SELVAR_PG_USER") : "selvar");
  db.SetPassword(std::getenv("SELVAR_PG_PASSWORD") ? std::getenv("SELVAR_PG_PASSWORD") : "");
  db.SetAttributes(TStrings{"SERVER=127.0.0.1", "DATABASE=db1"});
  db.Connect();
}

// Runs `sql` on a statement handle of its own; true when it succeeded.
bool Exec(THdbc& db, const std::string& sql) {
  SQLHSTMT h = nullptr;
  // Uses a raw ODBC statement handle, not THstmt, so setup and cleanup don't depend on the classes
  // under test.
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db.Handle(), &h))) return false;
  SQLRETURN rc =
      SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  // The handle is freed before the result is checked, so a failed statement leaks nothing.
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  // SQL_NO_DATA also counts as success.
  return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
}

// Objects of this process in db1, all named with a prefix of their own:
//   P_t1, "P t2" tables, P_v1 view, P_f(a int, b text) and Pxf(c int) functions (Pxf is
//   what the pattern P_f also matches), P_p procedure, "P_g;1" function.
class CatalogDbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a server nothing is created. admin stays null, so TearDownTestSuite returns at once
    // and SetUp skips each test.
    if (!std::getenv("SELVAR_PG_PORT")) return;
    // The process id keeps two runs on the same database from creating clashing names.
    prefix = "zzcat" + std::to_string(getpid()) + "q";
    admin = std::make_unique<THdbc>();
    // admin is a separate session from each test's db. FailedQueryKeepsTheListAndStaysStale also
    // uses it to end db's server session.
    OpenDb1(*admin);
    const std::string P = prefix;
    for (const std::string& sql : {
             "CREATE TABLE " + P + "_t1 (a int)",
             "CREATE TABLE \"" + P + " t2\" (b int)",
             "CREATE VIEW " + P + "_v1 AS SELECT 1 AS x",
             "CREATE FUNCTION " + P + "_f(a int, b text) RETURNS int LANGUAGE sql AS 'SELECT 1'",
             "CREATE FUNCTION " + P + "xf(c int) RETURNS int LANGUAGE sql AS 'SELECT 1'",
             "CREATE PROCEDURE " + P + "_p(INOUT x int) LANGUAGE sql AS 'SELECT 1'",
             "CREATE FUNCTION \"" + P + "_g;1\"() RETURNS int LANGUAGE sql AS 'SELECT 1'",
         })
      ASSERT_TRUE(Exec(*admin, sql)) << sql;
  }
  static void TearDownTestSuite() {
    if (!admin) return;
    const std::string P = prefix;
    // Results are ignored here, so one missing object doesn't stop the remaining drops.
    for (const std::string& sql : {
             "DROP VIEW IF EXISTS " + P + "_v1",
             "DROP TABLE IF EXISTS " + P + "_t1",
             "DROP TABLE IF EXISTS \"" + P + " t2\"",
             "DROP FUNCTION IF EXISTS " + P + "_f(int, text)",
             "DROP FUNCTION IF EXISTS " + P + "xf(int)",
             "DROP PROCEDURE IF EXISTS " + P + "_p(int)",
             "DROP FUNCTION IF EXISTS \"" + P + "_g;1\"()",
         })
      Exec(*admin, sql);
    admin.reset();
  }
  void SetUp() override {
    if (!std::getenv("SELVAR_PG_PORT")) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
    PrivateOdbcConfig::Install();
    // form owns db and catalog and frees them. The catalog is made after db, and the first check
    // in the next test expects it to have adopted db.
    db = new THdbc(&form);
    db->SetName("Database");
    catalog = new TOECatalog(&form);
    catalog->SetName("oeCatalog");
    OpenDb1(*db);
  }

  static inline std::string prefix;
  // Shared by every test in the suite. It lives from SetUpTestSuite to TearDownTestSuite.
  static inline std::unique_ptr<THdbc> admin;
  TComponent form;
  THdbc* db = nullptr;
  TOECatalog* catalog = nullptr;
};
}  // namespace

TEST_F(CatalogDbTest, TableNamesAreTheBareNamesOfTheChosenTypes) {
  struct Case {
    TTableTypeSet types;
    Names names;
  } cases[] = {
      {{ttTable}, {prefix + " t2", prefix + "_t1"}},
      {{ttTable, ttView}, {prefix + " t2", prefix + "_t1", prefix + "_v1"}},
      {{ttView}, {prefix + "_v1"}},
  };
  EXPECT_EQ(catalog->hDbc(), db);
  EXPECT_EQ(catalog->TableName(), "%");
  // The defaults: name pattern "%", and tables plus views.
  EXPECT_EQ(catalog->TableType(), (TTableTypeSet{ttTable, ttView}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types.Mask());
    catalog->SetTableType(c.types);
    // The pattern "%" returns every table in db1, so only this run's prefixed names are compared.
    EXPECT_EQ(WithPrefix(catalog->TableNames(), prefix), c.names);
  }
  // Records carry owner and kind.
  catalog->SetTableName(prefix + "%");
  catalog->SetTableType({ttTable, ttView});
  TCatalogTables& tables = catalog->Tables();
  // With the prefix pattern, exactly the two tables and the view match. Index 3 is past the end
  // and raises EListError.
  ASSERT_EQ(tables.Count(), 3);
  EXPECT_EQ(tables.Items(0).TableOwner(), "public");
  EXPECT_EQ(tables.Items(0).TableType(), ttTable);
  EXPECT_EQ(tables.Items(2).TableType(), ttView);
  EXPECT_EQ(tables.Items(2).Catalog(), catalog);
  EXPECT_THROW(tables.Items(3), EListError);
}

TEST_F(CatalogDbTest, SendsTheTypeListAndTrimmedPatterns) {
  struct Case {
    TTableTypeSet types;
    std::string owner, name;
    std::string sentTypes, sentOwner, sentName;
  } cases[] = {
      {{ttTable}, "", "%", "['TABLE'][length = 7]", "[NULL]", "[%][length = 1]"},
      {{ttTable, ttView},
       "  public ",
       " zz% ",
       "['TABLE', 'VIEW'][length = 15]",
       "[public][length = 6]",
       "[zz%][length = 3]"},
      {{ttTable, ttSystem},
       "pg_catalog",
       "pg_class",
       "['TABLE', 'SYSTEM TABLE'][length = 23]",
       "[pg_catalog][length = 10]",
       "[pg_class][length = 8]"},
      {{ttView, ttSystem}, "", "  ", "['VIEW', 'SYSTEM TABLE'][length = 22]", "[NULL]", "[NULL]"},
      {{}, "", "%", "[NULL]", "[NULL]", "[%][length = 1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentTypes);
    catalog->SetTableType(c.types);
    catalog->SetTableOwner(c.owner);
    catalog->SetTableName(c.name);
    // The trace starts after the setters, so it records only the query made by Tables(), and
    // exactly one is expected.
    DriverManagerTrace trace(db->Handle());
    catalog->Tables();
    auto calls = trace.Calls("SQLTables");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["Catalog Name"], "[NULL]");
    EXPECT_EQ(calls[0]["Schema Name"], c.sentOwner);
    EXPECT_EQ(calls[0]["Table Name"], c.sentName);
    EXPECT_EQ(calls[0]["Table Type"], c.sentTypes);
    // The stored properties hold the trimmed text, not the input.
    EXPECT_EQ(catalog->TableOwner(), Trim(c.owner));
    EXPECT_EQ(catalog->TableName(), Trim(c.name));
  }
}

TEST_F(CatalogDbTest, SystemTablesAreListedOnlyWhenAskedFor) {
  catalog->SetTableOwner("pg_catalog");
  catalog->SetTableName("pg_class");
  catalog->SetTableType({ttTable});
  // pg_class is a system table, so it appears only once ttSystem is in the set.
  EXPECT_EQ(catalog->Tables().Count(), 0);
  catalog->SetTableType({ttTable, ttSystem});
  ASSERT_EQ(catalog->Tables().Count(), 1);
  EXPECT_EQ(catalog->Tables().Items(0).TableType(), ttSystem);
  EXPECT_EQ(catalog->Tables().Items(0).TableOwner(), "pg_catalog");
}

TEST_F(CatalogDbTest, QueriesAgainOnlyWhenStale) {
  catalog->SetTableName(prefix + "%");
  DriverManagerTrace trace(db->Handle());
  const TStrings* first = &catalog->TableNames();
  const TStrings* second = &catalog->TableNames();
  // The second read returns the same list object without querying again.
  EXPECT_EQ(first, second);
  EXPECT_EQ(Lines(*second), (Names{prefix + " t2", prefix + "_t1", prefix + "_v1"}));
  catalog->SetTableName(prefix + "%");       // the same text
  catalog->SetTableType({ttView, ttTable});  // the same set
  catalog->SetProcedureName("other");        // procedures only
  // Setting the same text, the same set in another order, or a procedure name does not make the
  // table list stale, so this read makes no query.
  catalog->TableNames();
  catalog->SetTableOwner("public");
  catalog->TableNames();
  catalog->Refresh();
  catalog->TableNames();
  catalog->SetHdbc(db);
  catalog->TableNames();
  // Four queries: the first read, then one after each of the new owner, Refresh, and SetHdbc.
  // SetHdbc counts even though it sets the connection the catalog already has.
  EXPECT_EQ(trace.Calls("SQLTables").size(), 4u);
}

TEST_F(CatalogDbTest, TerminateFreesTheStatementForOthers) {
  catalog->SetTableType({ttTable});
  catalog->SetTableName(prefix + "%");
  Names copy = Lines(catalog->TableNames());
  // The catalog's open statement counts as one child of the connection until Terminate frees it.
  EXPECT_EQ(db->Children().Count(), 1) << "the catalog's statement holds a result";
  catalog->Terminate();
  EXPECT_TRUE(db->Children().Empty());

  THstmt query(&form);
  // The name is quoted because the first sorted table is the one whose name contains a space.
  query.SetSQL("SELECT count(*) FROM \"" + copy.at(0) + "\"");
  query.Execute();
  ASSERT_TRUE(query.FetchNext());
  // The freshly created table is empty, so the count is 0.
  EXPECT_EQ(query.ColInteger(1), 0);
  query.Terminate();
  // The list stays as read, and reading it again needs no new handle.
  EXPECT_EQ(Lines(catalog->TableNames()), copy);
  EXPECT_TRUE(db->Children().Empty());
}

TEST_F(CatalogDbTest, FailedQueryKeepsTheListAndStaysStale) {
  catalog->SetTableName(prefix + "%");
  TCatalogTables& tables = catalog->Tables();
  ASSERT_EQ(tables.Count(), 3);
  // End the connection's server session from the side.
  THstmt pid(&form);
  pid.SetSQL("SELECT pg_backend_pid()");
  pid.Execute();
  ASSERT_TRUE(pid.FetchNext());
  const std::string backend = pid.ColString(1);
  pid.Terminate();
  // Ending db's server session from the admin connection makes db's next query fail.
  ASSERT_TRUE(Exec(*admin, "SELECT pg_terminate_backend(" + backend + ")"));

  int queries = 0;
  TTraceHook previous = SetTraceHook([&](const char* op) {
    if (std::string_view(op) == "TOECatalog.QueryTables") ++queries;
  });
  catalog->Refresh();
  // The failed query raises EODBC and leaves the old records in place.
  EXPECT_THROW(catalog->Tables(), EODBC);
  EXPECT_EQ(tables.Count(), 3) << "the previous records stay";
  // Still stale: every read queries again until one succeeds (the lost session is
  // replaced once the driver reports it as a connection failure).
  int failures = 1;
  // failures already counts the first error. The loop tolerates one more error before the next
  // read succeeds.
  for (;;) {
    try {
      catalog->Tables();
      break;
    } catch (const EODBC&) {
      ASSERT_LT(++failures, 3);
    }
  }
  SetTraceHook(previous);
  // Every read after the hook was set queried once: each failure plus the one success.
  EXPECT_EQ(queries, failures + 1);
  EXPECT_EQ(tables.Count(), 3);
}

TEST_F(CatalogDbTest, ProceduresColumnsAndFindProcedure) {
  catalog->SetProcedureName(" " + prefix + "%");
  TCatalogProcedures& procedures = catalog->Procedures();
  // The procedure pattern is trimmed when it is set.
  EXPECT_EQ(catalog->ProcedureName(), prefix + "%");
  Names names;
  for (int i = 0; i < procedures.Count(); ++i) names.push_back(procedures.Items(i).ProcedureName());
  // Procedures come back ordered by name, and "P_g;1" is listed as P_g.
  EXPECT_EQ(names, (Names{prefix + "_f", prefix + "_g", prefix + "_p", prefix + "xf"}))
      << "the number suffix of P_g;1 is cut";

  struct Find {
    std::string owner, name;
    const char* found;  // expected name, or null
  } finds[] = {
      {"", UpperCase(prefix) + "_F", "_f"},
      {" PUBLIC ", " " + prefix + "_f ", "_f"},
      {"other", prefix + "_f", nullptr},
      {"", prefix + "_g;1", nullptr},
      {"", prefix + "_G", "_g"},
      {"", prefix, nullptr},
  };
  for (const Find& f : finds) {
    SCOPED_TRACE(f.owner + "." + f.name);
    TCatalogProcedure* p = catalog->FindProcedure(f.owner, f.name);
    if (!f.found) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ProcedureName(), prefix + f.found);
    EXPECT_EQ(p->ProcedureOwner(), "public");
  }

  TCatalogProcedure* f = catalog->FindProcedure("", prefix + "_f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ProcedureType(), SQL_PT_FUNCTION);
  // Only P_f's own columns, not those of Pxf, which its name matches as a pattern.
  EXPECT_EQ(Lines(f->ColumnNames()), (Names{"", "a", "b"}));
  TCatalogColumns& columns = f->Columns();
  ASSERT_EQ(columns.Count(), 3);
  const TCatalogColumn& ret = columns.Items(0);
  EXPECT_EQ(ret.ColumnType(), SQL_RETURN_VALUE);
  const TCatalogColumn& a = columns.Items(1);
  EXPECT_EQ(a.ColumnType(), SQL_PARAM_INPUT);
  EXPECT_EQ(a.DataType(), SQL_INTEGER);
  EXPECT_EQ(a.TypeName(), "int4");
  EXPECT_EQ(a.ColumnSize(), 10);
  EXPECT_EQ(a.Radix(), 10);
  // For a plain function parameter the driver reports nullability as unknown.
  EXPECT_EQ(a.Nullable(), SQL_NULLABLE_UNKNOWN);
  const TCatalogColumn& b = columns.Items(2);
  EXPECT_EQ(b.TypeName(), "text");
  EXPECT_EQ(b.DecimalDigits(), 0) << "NULL reads as 0";
  EXPECT_EQ(b.DefaultValue(), "") << "NULL reads as empty";

  TCatalogProcedure* p = catalog->FindProcedure("", prefix + "_p");
  ASSERT_NE(p, nullptr);
  // The INOUT parameter is the procedure's only column, and no return value is listed.
  ASSERT_EQ(p->Columns().Count(), 1);
  EXPECT_EQ(p->Columns().Items(0).ColumnName(), "x");
  EXPECT_EQ(p->Columns().Items(0).ColumnType(), SQL_PARAM_INPUT_OUTPUT);
}

TEST_F(CatalogDbTest, ProcedureQueriesSendTrimmedPatternsAndEscapedNames) {
  catalog->SetProcedureOwner(" public ");
  catalog->SetProcedureName(" " + prefix + "_f  ");
  DriverManagerTrace trace(db->Handle());
  TCatalogProcedure* f = catalog->FindProcedure("", prefix + "_f");
  ASSERT_NE(f, nullptr);
  f->Columns();
  // The column list is cached per procedure, so the second call sends nothing.
  f->Columns();  // read once
  auto procs = trace.Calls("SQLProcedures");
  auto cols = trace.Calls("SQLProcedureColumns");
  ASSERT_EQ(procs.size(), 1u);
  // The owner and name are sent trimmed.
  EXPECT_EQ(procs[0]["Schema Name"], "[public][length = 6]");
  EXPECT_EQ(procs[0]["Proc Name"],
            "[" + prefix + "_f][length = " + std::to_string(prefix.size() + 2) + "]");
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0]["Schema Name"], "[public][length = 6]");
  EXPECT_EQ(cols[0]["Proc Name"],
            "[" + prefix + "\\_f][length = " + std::to_string(prefix.size() + 3) + "]");
  EXPECT_EQ(cols[0]["Column Type"], "[NULL]");  // the trace's label of the column pattern
}

// Each catalog takes its owner's first THdbc when it is made, or the first one added later. It
// drops any connection that is destroyed, whatever that connection's owner is.
TEST(Catalog, FollowsTheConnectionsOfItsOwner) {
  TComponent form;
  auto* early = new TOECatalog(&form);
  EXPECT_EQ(early->hDbc(), nullptr);
  EXPECT_EQ(early->TableName(), "%");
  EXPECT_EQ(early->ProcedureName(), "%");
  EXPECT_EQ(early->TableType(), (TTableTypeSet{ttTable, ttView}));
  auto* first = new THdbc(&form);
  EXPECT_EQ(early->hDbc(), first) << "adopts a connection added later";
  auto* second = new THdbc(&form);
  auto* late = new TOECatalog(&form);
  EXPECT_EQ(early->hDbc(), first) << "keeps the one it has";
  EXPECT_EQ(late->hDbc(), first) << "takes the first connection of its owner";
  late->SetHdbc(second);
  // Deleting first clears only the catalog that still used it.
  delete first;
  EXPECT_EQ(early->hDbc(), nullptr);
  EXPECT_EQ(late->hDbc(), second);

  // A connection with another owner is dropped when it goes as well.
  auto elsewhere = std::make_unique<THdbc>();
  early->SetHdbc(elsewhere.get());
  elsewhere.reset();
  EXPECT_EQ(early->hDbc(), nullptr);
}

TEST(Catalog, QueriesWithoutConnectionRaiseAndStayStale) {
  TOECatalog catalog;
  catalog.SetName("oeCatalog");
  for (int i = 0; i < 2; ++i) {
    try {
      // Without a connection every query raises EQuorvel and nothing is cached. The second pass of
      // the loop raises again instead of returning an empty list.
      catalog.Tables();
      ADD_FAILURE() << "no error";
    } catch (const EQuorvel& e) {
      // The message names the component set by SetName.
      EXPECT_EQ(e.Message(), "Property Hdbc of oeCatalog not set.");
    }
    EXPECT_THROW(catalog.Procedures(), EQuorvel);
  }
}

TEST(TableType, TypeListsAndTypeTexts) {
  struct List {
    TTableTypeSet set;
    const char* text;
  } lists[] = {
      {{}, ""},
      {{ttTable}, "'TABLE'"},
      {{ttView, ttTable}, "'TABLE', 'VIEW'"},
      {{ttTable, ttSystem}, "'TABLE', 'SYSTEM TABLE'"},
      {TTableTypeSet::FromMask(7), "'TABLE', 'VIEW', 'SYSTEM TABLE'"},
  };
  // TableTypeList always writes TABLE, VIEW, SYSTEM TABLE in that order, whatever order the set
  // was built in, and an empty set gives an empty text.
  for (const List& l : lists) EXPECT_EQ(TableTypeList(l.set), l.text);
  // Mask bits: ttTable is 1, ttView 2, ttSystem 4. So 5 means table plus system, and 7 means all
  // three.
  EXPECT_EQ(TTableTypeSet::FromMask(5), (TTableTypeSet{ttTable, ttSystem}));
  EXPECT_EQ((TTableTypeSet{ttView}).Mask(), 2u);

  struct Text {
    const char* text;
    TTableType type;
  } texts[] = {
      {"TABLE", ttTable},         {"view", ttView},
      {" View  ", ttView},        {"SYSTEM TABLE", ttSystem},
      {"system table", ttSystem}, {"MATVIEW", ttTable},
      {"SYNONYM", ttTable},       {"", ttTable},
  };
  // Matching trims the text and ignores case. Unknown texts such as MATVIEW or SYNONYM, and the
  // empty text, map to ttTable.
  for (const Text& t : texts) EXPECT_EQ(TableTypeFromText(t.text), t.type) << t.text;
}
