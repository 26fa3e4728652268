// A program outside the project that uses the installed or embedded library: connects with
// the connection string of its argument and prints the answer of one query.
#include <iostream>

#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: consumer \"DRIVER=...;SERVER=...;...\"\n";
    return 2;
  }
  try {
    quorvel::THdbc db(argv[1]);
    quorvel::THstmt stmt(db, "SELECT 40 + 2");
    stmt.Execute();
    stmt.FetchNext();
    std::cout << "answer " << stmt.Get<int>(1) << "\n";
  } catch (const quorvel::Exception& e) {
    std::cerr << "consumer: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
