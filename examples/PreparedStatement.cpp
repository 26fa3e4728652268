// A statement prepared once and executed with different parameter values. Parameters are
// named tokens (:name) in the text, bound by name.
#include <iostream>
#include <string>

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

    // Bind keeps its own copy of the value: bind again before each execution.
    quorvel::THstmt insert;
    insert.SetHdbc(&db);
    insert.SetSQL("INSERT INTO city (name, population) VALUES (:name, :population)");
    insert.Prepare();
    const struct { const char* name; int population; } cities[] = {
        {"Ljubljana", 295504}, {"Maribor", 97019}, {"Celje", 37875}, {"Koper", 25753}};
    for (const auto& city : cities) {
      insert.Bind("name", std::string(city.name));
      insert.Bind("population", city.population);
      insert.Execute();
    }

    quorvel::THstmt query;
    query.SetHdbc(&db);
    query.SetSQL("SELECT name, population FROM city WHERE population > :least ORDER BY name");
    query.Prepare();
    for (int least : {30000, 100000}) {
      query.Bind("least", least);
      query.Execute();
      std::cout << "more than " << least << ":";
      for (const quorvel::TRow& row : query.Rows())
        std::cout << " " << row.Get<std::string>(1) << " (" << row.Get<int>(2) << ")";
      std::cout << "\n";
      query.CloseCursor();
    }
  } catch (const quorvel::EODBC& e) {  // a failed ODBC call, with its SQLSTATE
    std::cerr << "[" << e.SqlState() << "] " << e.what() << "\n";
    return 1;
  } catch (const quorvel::Exception& e) {  // the base of every error of the library
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
