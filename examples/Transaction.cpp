// Work that must happen whole or not at all. TTransaction switches auto-commit off for its
// life; leaving its scope without Commit (by an exception, say) rolls the work back.
#include <iostream>
#include <stdexcept>
#include <string>

#include "ConnectionString.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TTransaction.h>

namespace {

void Run(quorvel::THdbc& db, const std::string& sql) {
  quorvel::THstmt stmt;
  stmt.SetHdbc(&db);
  stmt.SetSQL(sql);
  stmt.Execute();
}

void Transfer(quorvel::THdbc& db, const std::string& from, const std::string& to, int amount) {
  quorvel::TTransaction tx(db);
  Run(db, "UPDATE account SET balance = balance - " + std::to_string(amount) + " WHERE owner = '" + from + "'");
  Run(db, "UPDATE account SET balance = balance + " + std::to_string(amount) + " WHERE owner = '" + to + "'");
  quorvel::THstmt check;
  check.SetHdbc(&db);
  check.SetSQL("SELECT balance FROM account WHERE owner = '" + from + "'");
  check.Execute();
  check.FetchNext();
  if (check.Get<int>(1) < 0) throw std::runtime_error(from + " cannot pay " + std::to_string(amount));
  tx.Commit();
}

void Show(quorvel::THdbc& db) {
  quorvel::THstmt stmt;
  stmt.SetHdbc(&db);
  stmt.SetSQL("SELECT owner, balance FROM account ORDER BY owner");
  for (const quorvel::TRow& row : stmt.Rows())
    std::cout << "  " << row.Get<std::string>(1) << ": " << row.Get<int>(2) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::THdbc db;
  if (!example::SetConnectionString(db, argc, argv)) return 2;
  try {
    Run(db, "CREATE TEMPORARY TABLE account (owner VARCHAR(20), balance INTEGER)");
    Run(db, "INSERT INTO account VALUES ('ana', 100), ('bor', 20)");

    Transfer(db, "ana", "bor", 30);
    std::cout << "after ana paid bor 30:\n";
    Show(db);

    try {
      Transfer(db, "bor", "ana", 80);
    } catch (const std::runtime_error& e) {
      std::cout << "refused: " << e.what() << "; nothing changed:\n";
    }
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
