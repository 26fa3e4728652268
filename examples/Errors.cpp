// A failed call raises EODBC with every diagnostic record of the handle: SQLSTATE, the
// driver's native error code and the message.
#include <iostream>

#include "ConnectionString.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

int main(int argc, char** argv) {
  quorvel::THdbc db;
  if (!example::SetConnectionString(db, argc, argv)) return 2;
  quorvel::THstmt stmt;
  stmt.SetHdbc(&db);
  stmt.SetSQL("SELECT amount FROM no_such_table");
  try {
    stmt.Execute();
    std::cout << "unexpectedly succeeded\n";
    return 1;
  } catch (const quorvel::EODBC& e) {
    std::cout << "the statement failed with " << e.Count() << " record(s)\n";
    for (const quorvel::TErrorRec& record : e.Errors())
      std::cout << "SQLSTATE " << record.SqlState << ", native error " << record.NativeError
                << ": " << record.ErrorMsg.substr(0, record.ErrorMsg.find('\n')) << "\n";
    // A SQLSTATE of class 08 means the connection is gone; this one is still open.
    std::cout << "connection lost: " << (e.ConnectionLost() ? "yes" : "no") << "\n";
  } catch (const quorvel::Exception& e) {  // the base of every error of the library
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
