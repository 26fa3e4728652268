// Fetching in row sets: each fetch brings up to RowSetSize rows into the statement's
// buffers, read by column and row number. A NULL shows in ColNull, not in the value.
#include <iostream>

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
    stmt.SetRowSetSize(3);
    stmt.SetSQL("SELECT id, name, price, sold FROM item ORDER BY id");
    stmt.Execute();
    int fetches = 0;
    while (stmt.FetchNext()) {
      ++fetches;
      for (int row = 1; row <= stmt.NumRowsFetched(); ++row) {
        std::cout << stmt.ColInt64(1, row);
        std::cout << " | " << (stmt.ColNull(2, row) ? "NULL" : stmt.ColString(2, row));
        std::cout << " | ";
        if (stmt.ColNull(3, row)) std::cout << "NULL"; else std::cout << stmt.ColDouble(3, row);
        std::cout << " | "
                  << (stmt.ColNull(4, row) ? "NULL" : quorvel::TimeStampText(stmt.ColTimeStamp(4, row)))
                  << "\n";
      }
    }
    std::cout << fetches << " fetches of up to " << stmt.RowSetSize() << " rows\n";
  } catch (const quorvel::EODBC& e) {
    std::cerr << "[" << e.SqlState() << "] " << e.what() << "\n";
    return 1;
  }
  return 0;
}
