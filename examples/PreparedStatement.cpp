// A statement prepared once and executed with different parameter values. Parameters are
// named tokens (:name) in the text, bound by number to the caller's buffers.
#include <sqlext.h>

#include <cstring>
#include <iostream>

#include "ConnectionString.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

int main(int argc, char** argv) {
  quorvel::THdbc db;
  if (!example::SetConnectionString(db, argc, argv)) return 2;
  try {
    quorvel::THstmt create;
    create.SetHdbc(&db);
    create.SetSQL("CREATE TEMPORARY TABLE city (name VARCHAR(40), population INTEGER)");
    create.Execute();

    quorvel::THstmt insert;
    insert.SetHdbc(&db);
    insert.SetSQL("INSERT INTO city (name, population) VALUES (:name, :population)");
    insert.Prepare();
    char name[41] = {0};
    SQLINTEGER population = 0;
    insert.BindParam(1, SQL_C_CHAR, SQL_VARCHAR, name);
    insert.BindParam(2, SQL_C_LONG, SQL_INTEGER, &population);
    const struct { const char* name; SQLINTEGER population; } cities[] = {
        {"Ljubljana", 295504}, {"Maribor", 97019}, {"Celje", 37875}, {"Koper", 25753}};
    for (const auto& city : cities) {
      std::strncpy(name, city.name, sizeof name - 1);
      population = city.population;
      insert.Execute();
    }

    quorvel::THstmt query;
    query.SetHdbc(&db);
    query.SetSQL("SELECT name, population FROM city WHERE population > :least ORDER BY name");
    query.Prepare();
    SQLINTEGER least = 0;
    query.BindParam(1, SQL_C_LONG, SQL_INTEGER, &least);
    for (SQLINTEGER bound : {30000, 100000}) {
      least = bound;
      query.Execute();
      std::cout << "more than " << least << ":";
      while (query.FetchNext()) std::cout << " " << query.ColString(1) << " (" << query.ColInteger(2) << ")";
      std::cout << "\n";
      query.CloseCursor();
    }
  } catch (const quorvel::EODBC& e) {
    std::cerr << "[" << e.SqlState() << "] " << e.what() << "\n";
    return 1;
  }
  return 0;
}
