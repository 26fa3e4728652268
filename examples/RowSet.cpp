// Walking a result with range-for: the rows come in row sets (here three rows a fetch)
// behind the scenes. Get<T> reads a column as T and raises instead of losing data;
// Get<std::optional<T>> reads NULL as an empty optional.
#include <iostream>
#include <optional>
#include <string>

#include "ConnectionString.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/ValueText.h>

int main(int argc, char** argv) {
  quorvel::THdbc db;
  if (!example::SetConnectionString(db, argc, argv)) return 2;
  try {
    quorvel::THstmt setup;
    setup.SetHdbc(&db);
    setup.SetSQL("CREATE TEMPORARY TABLE item (id INTEGER, name VARCHAR(20), price DOUBLE PRECISION, sold TIMESTAMP)");
    setup.Execute();
    setup.SetSQL(
        "INSERT INTO item VALUES"
        " (1, 'pencil', 0.75, '2026-03-01 09:30:00'), (2, 'eraser', NULL, '2026-03-02 14:05:30'),"
        " (3, 'ruler', 2.5, NULL), (4, NULL, 12.0, '2026-03-04 08:00:00'),"
        " (5, 'stapler', 7.25, '2026-03-05 17:45:10')");
    setup.Execute();

    quorvel::THstmt stmt;
    stmt.SetHdbc(&db);
    stmt.SetSQL("SELECT id, name, price, sold FROM item ORDER BY id");
    for (const quorvel::TRow& row : stmt.Rows(3)) {
      const auto id = row.Get<int>(1);
      const auto name = row.Get<std::optional<std::string>>(2);
      const auto price = row.Get<std::optional<double>>(3);
      const auto sold = row.Get<std::optional<quorvel::TSqlTimeStamp>>(4);
      std::cout << id << " | " << name.value_or("NULL") << " | ";
      if (price) std::cout << *price; else std::cout << "NULL";
      std::cout << " | " << (sold ? quorvel::TimeStampText(*sold) : "NULL") << "\n";
      if (!name) {
        try {
          row.Get<std::string>(2);
        } catch (const quorvel::EQuorvel& e) {
          std::cout << "  Get<std::string> of that NULL raises: " << e.what() << "\n";
        }
      }
    }
  } catch (const quorvel::EODBC& e) {  // a failed ODBC call, with its SQLSTATE
    std::cerr << "[" << e.SqlState() << "] " << e.what() << "\n";
    return 1;
  } catch (const quorvel::Exception& e) {  // the base of every error of the library
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
