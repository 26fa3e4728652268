// Array binding: one execution inserts a whole array of rows. Each parameter is bound to an
// array of values; text values sit in elements of 256 bytes, ending in a zero byte.
#include <sqlext.h>

#include <cstdio>
#include <iostream>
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
    std::vector<SQLINTEGER> sensor(kRows);
    std::vector<char> label(kRows * 256);
    std::vector<double> value(kRows);
    for (int i = 0; i < kRows; ++i) {
      sensor[i] = i % 10;
      std::snprintf(&label[i * 256], 256, "reading %d", i);
      value[i] = i * 0.5;
    }

    quorvel::THstmt insert;
    insert.SetHdbc(&db);
    insert.SetSQL("INSERT INTO reading (sensor, label, value) VALUES (?, ?, ?)");
    insert.BindParamMain(1, SQL_C_LONG, kRows, SQL_NULLABLE, 0, 10, SQL_INTEGER, sensor.data());
    insert.BindParamMain(2, SQL_C_CHAR, kRows, SQL_NULLABLE, 0, 20, SQL_VARCHAR, label.data());
    insert.BindParamMain(3, SQL_C_DOUBLE, kRows, SQL_NULLABLE, 0, 15, SQL_DOUBLE, value.data());
    insert.Execute();

    quorvel::THstmt query;
    query.SetHdbc(&db);
    query.SetSQL("SELECT COUNT(*) FROM reading");
    query.Execute();
    query.FetchNext();
    std::cout << "one execution inserted " << query.ColInteger(1) << " rows\n";
    query.SetSQL("SELECT COUNT(*), SUM(value), MAX(label) FROM reading WHERE sensor = 3");
    query.Execute();
    query.FetchNext();
    std::cout << "sensor 3: " << query.ColInteger(1) << " readings, sum " << query.ColDouble(2)
              << ", last label " << query.ColString(3) << "\n";
  } catch (const quorvel::EODBC& e) {
    std::cerr << "[" << e.SqlState() << "] " << e.what() << "\n";
    return 1;
  }
  return 0;
}
