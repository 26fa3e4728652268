#pragma once
// The examples take an ODBC connection string as their only argument, for instance
//   "DRIVER=PostgreSQL Unicode;SERVER=localhost;DATABASE=test;UID=me;PWD=secret"
// and hand it to the connection as one attribute line per KEY=value piece.
#include <iostream>
#include <string>
#include <string_view>

#include <quorvel/odbc/THdbc.h>

namespace example {

inline bool SetConnectionString(quorvel::THdbc& db, int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " \"DRIVER=...;SERVER=...;DATABASE=...;UID=...;PWD=...\"\n";
    return false;
  }
  std::string_view rest = argv[1];
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    if (end != 0) db.Attributes().Add(std::string(rest.substr(0, end)));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return true;
}

}  // namespace example
