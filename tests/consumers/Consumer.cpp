// A program outside the project that uses the installed or embedded library: connects with
// the connection string of its argument and prints the answer of one query.
#include <iostream>
#include <string>
#include <string_view>

#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: consumer \"DRIVER=...;SERVER=...;...\"\n";
    return 2;
  }
  try {
    quorvel::THdbc db;
    std::string_view rest = argv[1];
    while (!rest.empty()) {
      const size_t end = rest.find(';');
      if (end != 0) db.Attributes().Add(std::string(rest.substr(0, end)));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    db.Connect();
    quorvel::THstmt stmt;
    stmt.SetHdbc(&db);
    stmt.SetSQL("SELECT 40 + 2");
    stmt.Execute();
    stmt.FetchNext();
    std::cout << "answer " << stmt.ColInteger(1) << "\n";
  } catch (const quorvel::EODBC& e) {
    std::cerr << "consumer: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
