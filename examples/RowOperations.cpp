// Row operations: rows fetched into the statement's buffers, changed there and written back.
// With psqlODBC's updatable cursors (UpdatableCursors=1, a static cursor, a concurrency other
// than read-only) the driver's positioned operations do the work; with SkipByPosition the
// statement generates INSERT, UPDATE and DELETE statements from the result's table and key.
#include <sqlext.h>

#include <iostream>
#include <string>

#include "ConnectionString.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

namespace {
void Run(quorvel::THdbc& db, const std::string& sql) {
  quorvel::THstmt s;
  s.SetHdbc(&db);
  s.SetSQL(sql);
  s.Execute();
}

void Show(quorvel::THdbc& db) {
  quorvel::THstmt s;
  s.SetHdbc(&db);
  s.SetSQL("SELECT item, amount FROM stock ORDER BY item");
  s.Execute();
  while (s.FetchNext()) std::cout << "  " << s.ColString(1) << " " << s.ColInteger(2) << "\n";
}
}  // namespace

int main(int argc, char** argv) {
  quorvel::THdbc db;
  if (!example::SetConnectionString(db, argc, argv)) return 2;
  db.Attributes().Add("UpdatableCursors=1");
  try {
    Run(db, "CREATE TEMPORARY TABLE stock (item VARCHAR(20) PRIMARY KEY, amount INTEGER)");
    Run(db, "INSERT INTO stock VALUES ('apples', 10), ('pears', 4), ('quinces', 2)");

    quorvel::THstmt stock;
    stock.SetHdbc(&db);
    stock.SetCursorType(SQL_CURSOR_STATIC);
    stock.SetConcurrencyType(SQL_CONCUR_VALUES);
    stock.SetSQL("SELECT item, amount FROM stock ORDER BY item");
    stock.Execute();
    while (stock.FetchNext()) {
      if (stock.ColString(1) == "pears") {
        stock.Delete();
      } else {
        stock.SetColInteger(2, stock.ColInteger(2) * 2);
        stock.Update();
      }
    }
    stock.SetColString(1, "plums");
    stock.SetColInteger(2, 7);
    stock.Insert();
    std::cout << "by the driver's positioned operations:\n";
    Show(db);

    // The same through generated statements; OnStatement sees (and may change) each one.
    stock.SetSkipByPosition(true);
    stock.OnStatement = [](quorvel::TComponent*, SQLUSMALLINT, std::string& sql) {
      std::cout << "  " << sql << "\n";
    };
    std::cout << "generated, key " << stock.PrimaryCols() << "\n";
    stock.SetColInteger(2, 8);
    stock.Update();
    stock.SetColString(1, "figs");
    stock.Insert();
    Show(db);
  } catch (const quorvel::EODBC& e) {  // a failed ODBC call, with its SQLSTATE
    std::cerr << "[" << e.SqlState() << "] " << e.what() << "\n";
    return 1;
  } catch (const quorvel::Exception& e) {  // the base of every error of the library
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
