// Array binding: one execution inserts a whole array of rows. BindArray binds a copy of one
// column of values to each parameter.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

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
    create.SetSQL("CREATE TEMPORARY TABLE reading (sensor INTEGER, label VARCHAR(20), value DOUBLE PRECISION)");
    create.Execute();

    constexpr int kRows = 1000;
    std::vector<int> sensor(kRows);
    std::vector<std::string> label(kRows);
    std::vector<double> value(kRows);
    for (int i = 0; i < kRows; ++i) {
      sensor[i] = i % 10;
      label[i] = "reading " + std::to_string(i);
      value[i] = i * 0.5;
    }

    quorvel::THstmt insert;
    insert.SetHdbc(&db);
    insert.SetSQL("INSERT INTO reading (sensor, label, value) VALUES (?, ?, ?)");
    insert.BindArray(1, sensor);
    insert.BindArray(2, label);
    insert.BindArray(3, value);
    insert.Execute();

    quorvel::THstmt query;
    query.SetHdbc(&db);
    query.SetSQL("SELECT COUNT(*) FROM reading");
    query.Execute();
    query.FetchNext();
    std::cout << "one execution inserted " << query.Get<int64_t>(1) << " rows\n";
    query.SetSQL("SELECT COUNT(*), SUM(value), MAX(label) FROM reading WHERE sensor = 3");
    query.Execute();
    query.FetchNext();
    std::cout << "sensor 3: " << query.Get<int64_t>(1) << " readings, sum " << query.Get<double>(2)
              << ", last label " << query.Get<std::string>(3) << "\n";
  } catch (const quorvel::EODBC& e) {  // a failed ODBC call, with its SQLSTATE
    std::cerr << "[" << e.SqlState() << "] " << e.what() << "\n";
    return 1;
  } catch (const quorvel::Exception& e) {  // the base of every error of the library
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
