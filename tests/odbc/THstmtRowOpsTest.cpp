// Row operations on real drivers: SQLite ODBC and PostgreSQL through psqlODBC registered as
// "SQL Server", each by the driver's positioned operations and by generated statements
// (SkipByPosition), checked by reading the table back through a second connection.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "StmtTestSupport.h"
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
  bool positioned;  // the driver's positioned operations, else generated statements
};

std::string PrintBackend(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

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
      for (const auto& name : dropped) Exec(*check, "DROP TABLE IF EXISTS " + name);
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
      c->Attributes().Add("UseDeclareFetch=0");
    } else {
      UseSqlite(*c, file.str());
    }
    return c;
  }

  bool Server() const { return GetParam().server; }
  std::string Text() const { return Server() ? "varchar(100)" : "VARCHAR(100)"; }
  std::string LongText() const { return "text"; }
  std::string LongBinary() const { return Server() ? "bytea" : "BLOB"; }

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

  // Neither driver's positioned refresh reads the table again (SQLite ODBC gives back its
  // static snapshot; psqlODBC 13.02 fills the buffers with the row after the one asked
  // for), so a refresh that must see other connections' changes skips it.
  void RefreshFromServer() {
    const bool skip = q->SkipByPosition();
    q->SetSkipByPosition(true);
    q->Refresh();
    q->SetSkipByPosition(skip);
  }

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
    {"SqlitePositioned", false, true},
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

TEST_P(RowOps, RefreshReadsTheRowAgain) {
  CreateStandard();
  OpenStandard();
  ASSERT_TRUE(q->FetchNext());
  Run("UPDATE " + table + " SET name = 'elsewhere', amount = NULL WHERE id = 1");
  RefreshFromServer();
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
  if (GetParam().positioned) GTEST_SKIP() << "positioned operations need no key";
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

}  // namespace
