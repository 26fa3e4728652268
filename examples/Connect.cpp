// Opens a connection by connection string and asks the driver what it talks to.
#include <sqlext.h>

#include <iostream>

#include "ConnectionString.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

int main(int argc, char** argv) {
  quorvel::THdbc db;
  if (!example::SetConnectionString(db, argc, argv)) return 2;
  try {
    db.Connect();
    std::cout << "connected to " << db.GetInfoString(SQL_DBMS_NAME) << "\n";

    quorvel::THstmt stmt;
    stmt.SetHdbc(&db);
    stmt.SetSQL("SELECT 6 * 7");
    stmt.Execute();
    if (stmt.FetchNext()) std::cout << "6 * 7 = " << stmt.Get<int>(1) << "\n";

    db.Disconnect();
    std::cout << "disconnected\n";
  } catch (const quorvel::EODBC& e) {  // a failed ODBC call, with its SQLSTATE
    std::cerr << "[" << e.SqlState() << "] " << e.what() << "\n";
    return 1;
  } catch (const quorvel::Exception& e) {  // the base of every error of the library
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
