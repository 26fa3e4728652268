// Row operations on real drivers: SQLite ODBC and PostgreSQL through psqlODBC registered as
// "SQL Server", each with the default settings (the driver's positioned operations where they
// are sound) and with generated statements (SkipByPosition), checked by reading the table
// back through a second connection.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "StmtTestSupport.h"
#include <quorvel/framework/TMemoryStream.h>
#include <quorvel/framework/Text.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

using namespace quorvel;
using namespace stmttest;

namespace {

struct Backend {
  const char* name;
  bool server;      // PostgreSQL through psqlODBC, else SQLite ODBC
  bool positioned;  // default settings, else generated statements by SkipByPosition
};

std::string PrintBackend(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }
void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

class RowOps : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam().server) STMT_REQUIRE_SERVER();
    db = Connect();
    check = Connect();
    q = new THstmt(&form);
    q->SetName("hQuery");
    q->SetHdbc(db);
    table = UniqueName("rowops");
  }

  void TearDown() override {
    try {
      q->Terminate();
      for (const auto& name : dropped)
        Exec(*check, "DROP TABLE IF EXISTS " + name + (Server() ? " CASCADE" : ""));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "cleanup: " << e.what();
    }
  }

  THdbc* Connect() {
    auto* c = new THdbc(&form);
    if (GetParam().server) {
      UseServer(*c);
      // psqlODBC: updatable static cursors, SQLSetPos and SQLBulkOperations(SQL_ADD).
      c->Attributes().Add("UpdatableCursors=1");
    } else {
      UseSqlite(*c, file.str());
    }
    return c;
  }

  bool Server() const { return GetParam().server; }
  std::string Text() const { return "varchar(100)"; }
  std::string LongText() const { return "text"; }
  // SQLite ODBC describes a BLOB as SQL_BINARY; this declared type is a long one.
  std::string LongBinary() const { return Server() ? "bytea" : "LONGVARBINARY"; }

  // Runs on the checking connection.
  void Run(const std::string& sql) { Exec(*check, sql); }
  void Create(const std::string& name, const std::string& columns) {
    dropped.push_back(name);
    Run("CREATE TABLE " + name + " (" + columns + ")");
  }
  // The standard table: id key, name, amount; rows (1,'one',10), (2,'two',20), (3,'three',30).
  void CreateStandard() {
    Create(table, "id integer PRIMARY KEY, name " + Text() + ", amount integer");
    Run("INSERT INTO " + table + " VALUES (1, 'one', 10)");
    Run("INSERT INTO " + table + " VALUES (2, 'two', 20)");
    Run("INSERT INTO " + table + " VALUES (3, 'three', 30)");
  }

  // Opens `sql` on q with an updatable static cursor of `rows` rows per fetch.
  void Open(const std::string& sql, unsigned rows = 1) {
    q->SetCursorType(SQL_CURSOR_STATIC);
    q->SetConcurrencyType(SQL_CONCUR_VALUES);
    q->SetRowSetSize(rows);
    q->SetSkipByPosition(!GetParam().positioned);
    q->SetSQL(sql);
    q->Execute();
  }
  void OpenStandard(unsigned rows = 1) {
    Open("SELECT id, name, amount FROM " + table + " ORDER BY id", rows);
  }

  // The table as read through the second connection: rows joined by "; ", columns by ",".
  std::string Read(const std::string& sql) {
    THstmt s;
    s.SetHdbc(check);
    s.SetSQL(sql);
    s.Execute();
    std::string out;
    while (s.FetchNext()) {
      if (!out.empty()) out += "; ";
      for (int c = 1; c <= s.NumCols(); ++c)
        out += (c > 1 ? "," : "") + (s.ColNull(c) ? std::string("NULL") : s.ColString(c));
    }
    return out;
  }
  std::string ReadStandard() { return Read("SELECT id, name, amount FROM " + table + " ORDER BY id"); }

  // Inserts, updates and deletes go through the driver's positioned operations: psqlODBC's
  // with the default settings. SQLite ODBC's are never used (they write long and binary
  // columns empty, ignore SQL_COLUMN_IGNORE, report success on a vanished row), nor is either
  // driver's positioned refresh (a snapshot; the next row's values).
  bool ByPosition() const { return Server() && GetParam().positioned; }

  // Writes a text into any row of the buffers (the typed writes go to row 1).
  void PutText(int column, int row, const std::string& text) {
    char* p = static_cast<char*>(q->ColMemory(column, row));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, text.c_str(), text.size() + 1);
    q->SetColSize(column, row, static_cast<SQLLEN>(text.size()));
  }
  void PutInt(int column, int row, int32_t value) {
    void* p = q->ColMemory(column, row);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, &value, sizeof value);
    q->SetColSize(column, row, sizeof value);
  }

  TempPath file{".db"};
  TComponent form;
  THdbc* db = nullptr;
  THdbc* check = nullptr;
  THstmt* q = nullptr;
  std::string table;
  std::vector<std::string> dropped;
};

const Backend kBackends[] = {
    {"SqliteDefault", false, true},
    {"SqliteGenerated", false, false},
    {"ServerPositioned", true, true},
    {"ServerGenerated", true, false},
};

INSTANTIATE_TEST_SUITE_P(Drivers, RowOps, ::testing::ValuesIn(kBackends), PrintBackend);

// --- One row per fetch ---

TEST_P(RowOps, UpdatesDeletesAndInsertsTheFetchedRow) {
  CreateStandard();
  OpenStandard();
  ASSERT_TRUE(q->FetchNext());
  ASSERT_EQ(q->ColInteger(1), 1);
  q->SetColString(2, "changed");
  q->SetColInteger(3, 11);
  q->Update();
  EXPECT_EQ(ReadStandard(), "1,changed,11; 2,two,20; 3,three,30");

  ASSERT_TRUE(q->FetchNext());
  ASSERT_EQ(q->ColInteger(1), 2);
  q->Delete();
  EXPECT_EQ(ReadStandard(), "1,changed,11; 3,three,30");

  q->SetColInteger(1, 7);
  q->SetColString(2, "seven");
  q->SetColNull(3, true);
  q->Insert();
  EXPECT_EQ(ReadStandard(), "1,changed,11; 3,three,30; 7,seven,NULL");
}

TEST_P(RowOps, PositionedOperationsAreThoseTheDriverGetsRight) {
  CreateStandard();
  OpenStandard();
  const SQLUINTEGER expected =
      ByPosition() ? SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_BULK_ADD : 0;
  EXPECT_EQ(q->PositionedOperations(), expected);
  // Both cursors offer all four.
  EXPECT_EQ(q->CursorCapabilities() & (expected | SQL_CA1_POS_REFRESH),
            expected | SQL_CA1_POS_REFRESH);
}

TEST_P(RowOps, AnUpdateLeavesEveryValueItDoesNotWriteAsItWas) {
  // SQLite's own BLOB type as well as a long binary one; a column marked ignored.
  const std::string blob = Server() ? "bytea" : "BLOB";
  Create(table, "id integer PRIMARY KEY, name " + Text() + ", amount integer, memo " +
                    LongText() + ", data " + LongBinary() + ", small " + blob);
  Run("INSERT INTO " + table + " VALUES (1, 'one', 10, " +
      (Server() ? "repeat('m', 300), decode(repeat('ab', 300), 'hex'), '\\x010203'"
                : "replace(hex(zeroblob(150)), '0', 'm'), randomblob(300), x'010203'") +
      ")");
  const std::string read =
      "SELECT id, name, amount, length(memo), length(data), length(small) FROM " + table;
  ASSERT_EQ(Read(read), "1,one,10,300,300,3");
  Open("SELECT id, name, amount, memo, data, small FROM " + table);
  ASSERT_TRUE(q->FetchNext());
  q->SetColString(2, "changed");
  q->SetColInteger(3, 99);
  q->SetColIgnore(3, true);
  q->Update();
  EXPECT_EQ(Read(read), "1,changed,10,300,300,3");
}

TEST_P(RowOps, RefreshReadsTheRowAgain) {
  CreateStandard();
  OpenStandard();
  ASSERT_TRUE(q->FetchNext());
  Run("UPDATE " + table + " SET name = 'elsewhere', amount = NULL WHERE id = 1");
  q->Refresh();
  EXPECT_EQ(q->ColString(2), "elsewhere");
  EXPECT_TRUE(q->ColNull(3));
  EXPECT_EQ(q->ColInteger(1), 1);
}

TEST_P(RowOps, ConfirmationEventsSeeTheirTextsAndCanCancel) {
  CreateStandard();
  OpenStandard();
  ASSERT_TRUE(q->FetchNext());
  q->SetColString(2, "not written");
  struct Case {
    TConfirmEvent THstmt::*event;
    void (THstmt::*operation)();
    const char* text;
  };
  const Case cases[] = {{&THstmt::OnInsert, &THstmt::Insert, "Insert row(s)?"},
                        {&THstmt::OnUpdate, &THstmt::Update, "Update row(s)?"},
                        {&THstmt::OnDelete, &THstmt::Delete, "Delete row(s)?"},
                        {&THstmt::OnRefresh, &THstmt::Refresh, "Refresh row(s)?"}};
  for (const Case& c : cases) {
    std::string seen;
    TComponent* sender = nullptr;
    q->*c.event = [&](TComponent* s, const std::string& message) {
      sender = s;
      seen = message;
      return false;
    };
    (q->*c.operation)();
    EXPECT_EQ(seen, c.text);
    EXPECT_EQ(sender, q);
    q->*c.event = nullptr;
  }
  EXPECT_EQ(ReadStandard(), "1,one,10; 2,two,20; 3,three,30");
  EXPECT_EQ(q->ColString(2), "not written");  // no refresh either
}

TEST_P(RowOps, WithoutKeyOrRowIdentifierTheGeneratedStatementsRaise) {
  if (ByPosition()) GTEST_SKIP() << "positioned operations need no key";
  Create(table, "name " + Text() + ", amount integer");
  Run("INSERT INTO " + table + " VALUES ('one', 1)");
  Open("SELECT name, amount FROM " + table);
  ASSERT_TRUE(q->FetchNext());
  const std::string error = "Unable to determine primary columns:  set PrimaryCols property.";
  EXPECT_EQ(MessageOf([&] { q->Update(); }), error);
  EXPECT_EQ(MessageOf([&] { q->Delete(); }), error);
  EXPECT_EQ(MessageOf([&] { q->Refresh(); }), error);
  EXPECT_EQ(q->PrimaryCols(), "");
  q->Insert();  // needs no key
  EXPECT_EQ(Read("SELECT count(*) FROM " + table), "2");
}

// --- Several rows per fetch ---

TEST_P(RowOps, UpdatesEachFlaggedRowOfARowSetWithItsOwnValues) {
  CreateStandard();
  OpenStandard(3);
  ASSERT_TRUE(q->FetchNext());
  ASSERT_EQ(q->NumRowsFetched(), 3);
  PutText(2, 2, "second");
  PutInt(3, 2, 22);
  PutText(2, 3, "third");
  PutInt(3, 3, 33);
  q->SetRowFlags(2, roUpdate);
  q->SetRowFlags(3, roUpdate);
  q->Update();
  EXPECT_EQ(ReadStandard(), "1,one,10; 2,second,22; 3,third,33");
}

TEST_P(RowOps, DeletesAndInsertsTheFlaggedRowsOfARowSet) {
  CreateStandard();
  OpenStandard(3);
  ASSERT_TRUE(q->FetchNext());
  q->SetRowFlags(1, roDelete);
  q->SetRowFlags(3, roDelete);
  q->SetRowFlags(2, roUpdate);  // another operation's row is left alone
  q->Delete();
  EXPECT_EQ(ReadStandard(), "2,two,20");

  PutInt(1, 2, 8);
  PutText(2, 2, "eight");
  PutInt(3, 2, 80);
  PutInt(1, 3, 9);
  PutText(2, 3, "nine");
  q->SetColSize(3, 3, SQL_NULL_DATA);
  q->SetRowFlags(2, roInsert);
  q->SetRowFlags(3, roInsert);
  q->Insert();
  EXPECT_EQ(ReadStandard(), "2,two,20; 8,eight,80; 9,nine,NULL");
}

TEST_P(RowOps, RefreshesEachFlaggedRowIntoItsOwnBuffers) {
  CreateStandard();
  OpenStandard(3);
  ASSERT_TRUE(q->FetchNext());
  Run("UPDATE " + table + " SET name = 'new ' || name, amount = amount + 1");
  q->SetRowFlags(2, roRefresh);
  q->SetRowFlags(3, roRefresh);
  q->Refresh();
  EXPECT_EQ(q->ColString(2, 1), "one");
  EXPECT_EQ(q->ColString(2, 2), "new two");
  EXPECT_EQ(q->ColInteger(3, 2), 21);
  EXPECT_EQ(q->ColString(2, 3), "new three");
  EXPECT_EQ(q->ColInteger(3, 3), 31);
}

// --- Names ---

TEST_P(RowOps, NamesTheServerWouldFoldOrRefuseAreQuoted) {
  // A reserved word, a mixed-case name, and a table name with a blank.
  const std::string spaced = table + " x";
  Create("\"" + spaced + "\"", "\"order\" integer PRIMARY KEY, \"Value\" " + Text());
  Run("INSERT INTO \"" + spaced + "\" VALUES (1, 'one')");
  std::vector<std::string> texts;
  q->OnStatement = [&](TComponent*, SQLUSMALLINT, std::string& sql) { texts.push_back(sql); };
  const std::string read = "SELECT \"order\", \"Value\" FROM \"" + spaced + "\" ORDER BY \"order\"";
  Open(read);
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->TargetTableName(), spaced);
  EXPECT_EQ(q->PrimaryCols(), "order;");
  q->SetColString(2, "uno");
  q->Update();
  q->SetColInteger(1, 2);
  q->SetColString(2, "two");
  q->Insert();
  EXPECT_EQ(Read(read), "1,uno; 2,two");
  Run("UPDATE \"" + spaced + "\" SET \"Value\" = 'dos' WHERE \"order\" = 2");
  q->Refresh();
  EXPECT_EQ(q->ColString(2), "dos");
  const std::string t = "\"" + spaced + "\"";
  std::vector<std::string> expected;
  if (!ByPosition()) {
    expected.push_back("UPDATE " + t + " SET \"order\" = ?, \"Value\" = ? WHERE \"order\" = ?");
    expected.push_back("INSERT INTO " + t + " (\"order\", \"Value\") VALUES (?, ?)");
  }
  expected.push_back("SELECT \"order\", \"Value\" FROM " + t + " WHERE \"order\" = ?");
  EXPECT_EQ(texts, expected);
}

TEST_P(RowOps, AQuoteInANameIsDoubled) {
  // psqlODBC's own positioned statements do not double it.
  if (ByPosition()) GTEST_SKIP() << "no statement is generated";
  Create(table, "id integer PRIMARY KEY, \"say \"\"hi\"\"\" integer");
  Run("INSERT INTO " + table + " VALUES (1, 0)");
  Open("SELECT id, \"say \"\"hi\"\"\" FROM " + table);
  ASSERT_TRUE(q->FetchNext());
  ASSERT_EQ(q->ColNames()[1], "say \"hi\"");
  std::string text;
  q->OnStatement = [&](TComponent*, SQLUSMALLINT, std::string& sql) { text = sql; };
  q->SetColInteger(2, 5);
  q->Update();
  EXPECT_EQ(text, "UPDATE \"" + table + "\" SET \"id\" = ?, \"say \"\"hi\"\"\" = ? WHERE \"id\" = ?");
  EXPECT_EQ(Read("SELECT * FROM " + table), "1,5");
}

TEST_P(RowOps, AColumnExpressionWithAsStaysUnquoted) {
  if (Server()) GTEST_SKIP() << "psqlODBC names an expression column after its function";
  CreateStandard();
  Open("SELECT id, CAST(amount AS TEXT) FROM " + table + " ORDER BY id");
  ASSERT_TRUE(q->FetchNext());
  ASSERT_EQ(q->ColNames()[1], "CAST(amount AS TEXT)");
  std::string text;
  q->OnStatement = [&](TComponent*, SQLUSMALLINT, std::string& sql) { text = sql; };
  Run("UPDATE " + table + " SET amount = 15 WHERE id = 1");
  q->Refresh();
  EXPECT_EQ(text, "SELECT \"id\", CAST(amount AS TEXT) FROM \"" + table + "\" WHERE \"id\" = ?");
  EXPECT_EQ(q->ColString(2), "15");
}

TEST_P(RowOps, AReadOnlyColumnIsLeftOutOfTheAssignmentsButStaysTheKey) {
  if (!Server()) GTEST_SKIP() << "SQLite ODBC reports every column as updatable";
  CreateStandard();
  // psqlODBC reports the expression read-only; it carries the key's name and value. Its
  // table name is not described either, so the table comes from the text.
  Open("SELECT id + 0 AS id, name, amount FROM " + table + " ORDER BY 1");
  ASSERT_TRUE(q->FetchNext());
  SQLLEN updatable = -1;
  SQLColAttribute(q->Handle(), 1, SQL_DESC_UPDATABLE, nullptr, 0, nullptr, &updatable);
  ASSERT_EQ(updatable, SQL_ATTR_READONLY);
  EXPECT_EQ(q->TargetTableName(), table);
  EXPECT_EQ(q->PrimaryCols(), "id;");
  std::string text;
  q->OnStatement = [&](TComponent*, SQLUSMALLINT, std::string& sql) { text = sql; };
  q->SetSkipByPosition(true);
  q->SetColString(2, "changed");
  q->Update();
  EXPECT_EQ(text, "UPDATE \"" + table + "\" SET \"name\" = ?, \"amount\" = ? WHERE \"id\" = ?");
  EXPECT_EQ(ReadStandard(), "1,changed,10; 2,two,20; 3,three,30");
  EXPECT_EQ(q->ColSize(1), 4);  // the operation's ignore mark is gone again
}

// A binary key left out of the values is compared with its whole value: with none, the
// row with the empty key would be updated.
TEST_P(RowOps, ABinaryKeyLeftOutOfTheValuesStillFindsItsRow) {
  if (Server()) {
    // psqlODBC describes bytea as a long binary unless told otherwise.
    ASSERT_FALSE(db->Connected());
    db->Attributes().Add("ByteaAsLongVarBinary=0");
  }
  Create(table, std::string("k ") + (Server() ? "bytea" : "BLOB") + " PRIMARY KEY, name " +
                    Text());
  Run("INSERT INTO " + table + (Server() ? " VALUES ('\\x', 'empty')" : " VALUES (x'', 'empty')"));
  Run("INSERT INTO " + table +
      (Server() ? " VALUES ('\\x000102', 'three')" : " VALUES (x'000102', 'three')"));
  Open("SELECT k, name FROM " + table + " ORDER BY length(k) DESC");
  ASSERT_TRUE(q->FetchNext());
  ASSERT_EQ(q->ColSize(1), 3);
  q->SetColPrimary(1, true);
  q->SetColString(2, "changed");
  q->SetColIgnore(1, true);
  q->Update();
  EXPECT_EQ(Read("SELECT length(k), name FROM " + table + " ORDER BY length(k)"),
            "0,empty; 3,changed");
}

TEST_P(RowOps, TheKeyComesFromThePrimaryKeyWhenNoRowIdentifierIsReported) {
  Create(table, "a integer, b " + Text() + ", c integer, PRIMARY KEY (a, b)");
  Run("INSERT INTO " + table + " VALUES (1, 'x', 10)");
  Run("INSERT INTO " + table + " VALUES (1, 'y', 20)");
  Open("SELECT c, b, a FROM " + table + " ORDER BY b");
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->PrimaryCols(), "b;a;");  // in column order
  q->SetColInteger(1, 11);
  q->Update();
  EXPECT_EQ(Read("SELECT a, b, c FROM " + table + " ORDER BY b"), "1,x,11; 1,y,20");

  // Marked columns take the place of the search.
  q->Close();
  Open("SELECT c, b, a FROM " + table + " ORDER BY b");
  ASSERT_TRUE(q->FetchNext());
  q->SetColPrimary(1, true);
  EXPECT_EQ(q->PrimaryCols(), "c;");
  q->SetColPrimary(1, false);
  EXPECT_EQ(q->PrimaryCols(), "b;a;");
}

TEST_P(RowOps, TargetTableNamesTheTableAndMayCarryItsSchema) {
  // psqlODBC's updatable cursors refuse a view (they select its "ctid"): a read-only
  // cursor over the view, written back through generated statements to its table.
  if (!Server() || GetParam().positioned) GTEST_SKIP() << "PostgreSQL, generated statements";
  CreateStandard();
  const std::string view = table + "_v";
  Run("CREATE VIEW " + view + " AS SELECT * FROM " + table);
  q->SetConcurrencyType(SQL_CONCUR_READ_ONLY);
  q->SetSQL("SELECT id, name, amount FROM " + view + " ORDER BY id");
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  q->SetTargetTable("  public." + table + " ");
  EXPECT_EQ(q->TargetTableName(), "public." + table);
  std::string text;
  q->OnStatement = [&](TComponent*, SQLUSMALLINT, std::string& sql) { text = sql; };
  EXPECT_EQ(q->PrimaryCols(), "id;");  // the key of the table named there
  q->SetColString(2, "through the view");
  q->Update();
  EXPECT_EQ(text, "UPDATE \"public\".\"" + table +
                      "\" SET \"id\" = ?, \"name\" = ?, \"amount\" = ? WHERE \"id\" = ?");
  EXPECT_EQ(ReadStandard(), "1,through the view,10; 2,two,20; 3,three,30");
  q->Close();
  Run("DROP VIEW " + view);
}

// Names a caller types, as TargetTable or after FROM, are used as the catalog spells them:
// PostgreSQL keeps a table created as Fold_... under fold_..., and one created quoted as written.
TEST_P(RowOps, WrittenTableNamesTakeTheCatalogsSpelling) {
  if (GetParam().positioned) GTEST_SKIP() << "generated statements";
  const std::string folded = "Fold_" + table;
  const std::string kept = "Kept_" + table;
  Create(folded, "id integer PRIMARY KEY, name " + Text());
  Create("\"" + kept + "\"", "id integer PRIMARY KEY, name " + Text());
  Run("INSERT INTO " + folded + " VALUES (1, 'one')");
  Run("INSERT INTO \"" + kept + "\" VALUES (1, 'one')");
  const std::string stored = Server() ? LowerCase(folded) : folded;
  struct Case {
    std::string select, target;  // the table of generated statements given or read from FROM
    std::string spelled, quoted;
  };
  const std::vector<Case> cases = {
      {"SELECT id, name FROM " + folded, folded, stored, "\"" + stored + "\""},
      {"SELECT id, name FROM " + folded, "PUBLIC." + folded, "public." + stored,
       "\"public\".\"" + stored + "\""},
      // An expression column leaves the table to the statement's text.
      {"SELECT id + 0 AS id, name FROM " + folded + " ORDER BY 1", "", stored, "\"" + stored + "\""},
      {"SELECT id, name FROM \"" + kept + "\"", kept, kept, "\"" + kept + "\""},
      // Neither as written nor as folded: the one spelling the catalog has.
      {"SELECT id, name FROM \"" + kept + "\"", UpperCase(kept), kept, "\"" + kept + "\""},
  };
  std::string text;
  q->OnStatement = [&](TComponent*, SQLUSMALLINT, std::string& sql) { text = sql; };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (!Server() && c.target.starts_with("PUBLIC.")) continue;  // SQLite has no schemas
    SCOPED_TRACE(c.select + " / " + c.target);
    q->Close();
    q->SetTargetTable(c.target);
    Open(c.select);
    ASSERT_TRUE(q->FetchNext());
    EXPECT_EQ(q->TargetTableName(), c.spelled);
    const std::string value = "changed " + std::to_string(i);
    q->SetColString(2, value);
    q->Update();
    EXPECT_TRUE(text.starts_with("UPDATE " + c.quoted + " SET ")) << text;
    EXPECT_EQ(Read("SELECT name FROM " + (c.spelled == kept ? "\"" + kept + "\"" : folded)), value);
  }
}

// --- Rows that are gone ---

TEST_P(RowOps, ARowDeletedElsewhereFailsAnUpdateButNotADelete) {
  CreateStandard();
  OpenStandard();
  ASSERT_TRUE(q->FetchNext());
  Run("DELETE FROM " + table + " WHERE id = 1");
  q->SetColString(2, "lost");
  try {
    q->Update();
    ADD_FAILURE() << "no error";
  } catch (const EODBC& e) {
    EXPECT_EQ(e.Message(), "No Data Found");
    EXPECT_EQ(e.RetCode(), SQL_NO_DATA);
    EXPECT_EQ(e.Source(), q);
  }
  q->Delete();  // default NoRowsAffected: nothing to report
  q->SetNoRowsAffected(nrByDelete);
  EXPECT_EQ(MessageOf([&] { q->Delete(); }), "No Data Found");
  q->SetNoRowsAffected(0);
  q->Update();
  EXPECT_EQ(ReadStandard(), "2,two,20; 3,three,30");
}

TEST_P(RowOps, RefreshOfARowDeletedElsewhereRaisesOnlyWhenAsked) {
  CreateStandard();
  OpenStandard();
  ASSERT_TRUE(q->FetchNext());
  Run("DELETE FROM " + table + " WHERE id = 1");
  q->SetSkipByPosition(true);
  q->Refresh();
  EXPECT_EQ(q->ColString(2), "one");  // unchanged
  q->SetNoRowsAffected(nrByRefresh);
  EXPECT_EQ(MessageOf([&] { q->Refresh(); }), "No Data Found");
}

// --- Generated statements ---

TEST_P(RowOps, OnStatementSeesTheOperationAndItsTextIsWhatRuns) {
  if (ByPosition()) GTEST_SKIP() << "no statement is generated";
  CreateStandard();
  OpenStandard();
  ASSERT_TRUE(q->FetchNext());
  std::vector<SQLUSMALLINT> codes;
  q->OnStatement = [&](TComponent* sender, SQLUSMALLINT operation, std::string& sql) {
    EXPECT_EQ(sender, q);
    codes.push_back(operation);
    if (operation == roInsert) {
      EXPECT_EQ(sql, "INSERT INTO \"" + table + "\" (\"id\", \"name\", \"amount\") VALUES (?, ?, ?)");
      sql = "INSERT INTO " + table + " (id, name, amount) VALUES (?, UPPER(?), ? * 100)";
    }
  };
  q->SetColInteger(1, 5);
  q->SetColString(2, "five");
  q->SetColInteger(3, 5);
  q->Insert();
  EXPECT_EQ(Read("SELECT id, name, amount FROM " + table + " WHERE id = 5"), "5,FIVE,500");
  q->Update();
  q->Refresh();
  q->Delete();
  EXPECT_EQ(codes, (std::vector<SQLUSMALLINT>{8, 1, 4, 2}));
}

TEST_P(RowOps, GeneratedStatementsArePreparedOnceUntilTheOwnerCloses) {
  if (ByPosition()) GTEST_SKIP() << "no statement is generated";
  CreateStandard();
  OpenStandard();
  ASSERT_TRUE(q->FetchNext());
  int prepared = 0;
  q->OnStatement = [&](TComponent*, SQLUSMALLINT, std::string&) { ++prepared; };
  q->Update();
  ASSERT_TRUE(q->FetchNext());
  q->SetColString(2, "again");
  q->Update();
  EXPECT_EQ(prepared, 1);
  EXPECT_EQ(ReadStandard(), "1,one,10; 2,again,20; 3,three,30");

  q->SetColIgnore(3, true);  // another column list: another text
  q->Update();
  EXPECT_EQ(prepared, 2);
  q->SetSkipByCursor(true);  // the skip flags make it prepare again
  q->Update();
  EXPECT_EQ(prepared, 3);

  OpenStandard();  // Close frees the buffers the parameters pointed into
  ASSERT_TRUE(q->FetchNext());
  q->SetColString(2, "reopened");
  q->Update();
  EXPECT_EQ(prepared, 4);
  EXPECT_EQ(ReadStandard(), "1,reopened,10; 2,again,20; 3,three,30");
}

// --- Long values ---

TEST_P(RowOps, LongTextAndBinaryValuesAreWrittenAndRefreshedWhole) {
  Create(table, "id integer PRIMARY KEY, memo " + LongText() + ", data " + LongBinary());
  Run("INSERT INTO " + table + " (id) VALUES (1)");
  auto stream = [](const std::string& value) {
    TMemoryStream s;
    s.Assign(value);
    return s;
  };
  auto held = [&](int column) {
    TMemoryStream* s = q->ColStream(column);
    return std::string(s->Memory(), static_cast<size_t>(s->Size()));
  };
  // Whole, in pieces at execution, and as the driver asks.
  for (TBlobPlacement placement : {bpByExec, bpByParts, bpDetect}) {
    SCOPED_TRACE(placement);
    std::string text(100000, ' '), bytes(100000, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<char>('a' + (i + placement) % 26);
      bytes[i] = static_cast<char>((i * 7 + placement) % 256);
    }
    q->SetBlobPlacement(placement);
    Open("SELECT id, memo, data FROM " + table + " WHERE id = 1");
    ASSERT_TRUE(q->FetchNext());
    ASSERT_TRUE(q->ColIsBlob(2));
    ASSERT_TRUE(q->ColIsBlob(3));
    q->SetColStream(2, stream(text));
    q->SetColStream(3, stream(bytes));
    q->Update();
    EXPECT_TRUE(Read("SELECT memo FROM " + table + " WHERE id = 1") == text);
    EXPECT_EQ(Read("SELECT length(data) FROM " + table + " WHERE id = 1"), "100000");

    q->SetColStream(2, stream(""));
    q->SetColStream(3, stream(""));
    q->Refresh();
    EXPECT_TRUE(held(2) == text);
    EXPECT_TRUE(held(3) == bytes);
  }
  q->SetColInteger(1, 2);
  q->SetColStream(2, stream("short"));
  q->SetColNull(3, true);
  q->Insert();
  EXPECT_EQ(Read("SELECT id, memo, data FROM " + table + " WHERE id = 2"), "2,short,NULL");
}

TEST_P(RowOps, ALongValueThatWasNeverReadIsNotOverwritten) {
  Create(table, "id integer PRIMARY KEY, name " + Text() + ", memo " + LongText());
  Run("INSERT INTO " + table + " VALUES (1, 'one', 'kept')");
  Run("INSERT INTO " + table + " VALUES (2, 'two', 'kept too')");
  q->SetBlobDeferral(true);
  Open("SELECT id, name, memo FROM " + table + " ORDER BY id");
  ASSERT_TRUE(q->FetchNext());
  ASSERT_TRUE(q->ColNull(3, 1));  // deferred: not read
  q->SetColString(2, "uno");
  q->Update();
  q->SetColInteger(1, 3);
  q->Insert();
  // Several rows per fetch read long values only on demand.
  Open("SELECT id, name, memo FROM " + table + " ORDER BY id", 3);
  ASSERT_TRUE(q->FetchNext());
  PutText(2, 2, "dos");
  q->SetRowFlags(2, roUpdate);
  q->Update();
  EXPECT_EQ(Read("SELECT id, name, memo FROM " + table + " ORDER BY id"),
            "1,uno,kept; 2,dos,kept too; 3,uno,NULL");
}

TEST_P(RowOps, ALongValueOfALaterRowIsWrittenToThatRow) {
  Create(table, "id integer PRIMARY KEY, name " + Text() + ", memo " + LongText());
  for (int i = 1; i <= 3; ++i)
    Run("INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", 'n', 'memo " +
        std::to_string(i) + "')");
  Open("SELECT id, name, memo FROM " + table + " ORDER BY id", 3);
  ASSERT_TRUE(q->FetchNext());
  // The one stream of a long column holds the row it was read for.
  TMemoryStream* memo = q->ColStream(3, 3);
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(std::string(memo->Memory(), static_cast<size_t>(memo->Size())), "memo 3");
  memo->Assign("third memo, longer than before");
  PutText(2, 3, "c");
  q->SetRowFlags(3, roUpdate);
  PutText(2, 2, "b");  // its long value was never read: kept
  q->SetRowFlags(2, roUpdate);
  q->Update();
  EXPECT_EQ(Read("SELECT id, name, memo FROM " + table + " ORDER BY id"),
            "1,n,memo 1; 2,b,memo 2; 3,c,third memo, longer than before");
}

}  // namespace
