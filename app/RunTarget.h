#pragma once
// One database a run corrects: a company-table row, the server and database of the window's
// edits, or a data source.
#include <string>

namespace selvar {

struct TRunTarget {
  int Row = 0;              // the company-table row (from 1); 0 outside the all-companies mode
  std::string Company;      // the row's Podjetje
  std::string Server;       // "SERVER=" value; empty in the data-source mode
  std::string Database;     // "DATABASE=" value
  std::string DataSource;   // the data-source name, in the data-source mode
  bool UsesDataSource() const { return Server.empty() && Database.empty(); }
};

}  // namespace selvar
