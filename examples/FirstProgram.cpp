// A first program: connect with a connection string, create a table, insert 1,000 rows in one
// transaction with a prepared array insert, query with a date parameter, read NULLs and dates,
// meet a duplicate key and roll back.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <vector>

#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TTransaction.h>

using namespace std::chrono;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " \"DRIVER=...;SERVER=...;UID=...;PWD={se;cr=et}\"\n";
    return 2;
  }
  try {
    quorvel::THdbc db(argv[1]);  // a braced value may hold ";"
    db.Execute("CREATE TEMPORARY TABLE orders (id INTEGER PRIMARY KEY, placed DATE, amount BIGINT)");

    std::vector<int> ids(1000);
    std::vector<year_month_day> placed(1000);
    std::vector<std::optional<int64_t>> amounts(1000);  // an empty optional is NULL
    for (int i = 0; i < 1000; ++i) {
      ids[i] = i + 1;
      placed[i] = sys_days(2026y / January / 1) + days(i % 90);
      if (i % 7 != 0) amounts[i] = 5'000'000'000 + i;
    }
    quorvel::TTransaction tx(db);
    quorvel::THstmt insert(db, "INSERT INTO orders VALUES (:id, :placed, :amount)");
    insert.Prepare();
    insert.BindArray("id", ids);  // one execution sends all 1,000 rows
    insert.BindArray("placed", placed);
    insert.BindArray("amount", amounts);
    insert.Execute();
    tx.Commit();

    quorvel::THstmt query(db, "SELECT id, placed, amount FROM orders"
                              " WHERE placed >= :since AND id <= :last ORDER BY id");
    query.Bind("since", 2026y / March / 26);
    query.Bind("last", 90);
    for (const quorvel::TRow& row : query.Rows()) {
      const auto day = row.Get<year_month_day>("placed");
      const auto amount = row.Get<std::optional<int64_t>>("amount");
      std::printf("%d %d-%02u-%02u %s\n", row.Get<int>("id"), int(day.year()),
                  unsigned(day.month()), unsigned(day.day()),
                  amount ? std::to_string(*amount).c_str() : "NULL");
    }

    quorvel::TTransaction undo(db);
    std::cout << "deleted " << db.Execute("DELETE FROM orders WHERE id > 500") << " rows\n";
    try {
      db.Execute("INSERT INTO orders VALUES (1, DATE '2026-01-01', NULL)");
    } catch (const quorvel::EODBC& e) {
      std::cout << "duplicate key refused, SQLSTATE " << e.First().SqlState << "\n";
    }
    undo.Rollback();
    quorvel::THstmt count(db, "SELECT COUNT(*) FROM orders");
    for (const quorvel::TRow& row : count.Rows())
      std::cout << "after the rollback " << row.Get<int64_t>(1) << " rows\n";
  } catch (const quorvel::EODBC& e) {  // a failed ODBC call, with its SQLSTATE
    std::cerr << "[" << e.First().SqlState << "] " << e.what() << "\n";
    return 1;
  } catch (const quorvel::Exception& e) {  // the base of every error of the library
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
