#pragma once
// The examples take an ODBC connection string as their only argument, for instance
//   "DRIVER=PostgreSQL Unicode;SERVER=localhost;DATABASE=test;UID=me;PWD={se;cr=et}"
// and give it to the connection whole (braced values keep their ";").
#include <iostream>

#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THdbc.h>

namespace example {

inline bool SetConnectionString(quorvel::THdbc& db, int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " \"DRIVER=...;SERVER=...;DATABASE=...;UID=...;PWD=...\"\n";
    return false;
  }
  try {
    db.SetConnectionString(argv[1]);
  } catch (const quorvel::EQuorvel& e) {
    std::cerr << e.what() << "\n";
    return false;
  }
  return true;
}

}  // namespace example
