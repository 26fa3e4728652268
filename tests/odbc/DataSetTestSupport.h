#pragma once
// Helpers of the query-dataset tests: a form owning a connection and a dataset, over a
// SQLite file or the test server, with tables created for one test and dropped after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StmtTestSupport.h"
#include <quorvel/framework/TField.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/TwwOEDataSet.h>

namespace quorvel {

namespace dstest {

using stmttest::Exec;
using stmttest::HaveServer;
using stmttest::UniqueName;

enum class TBackend { Sqlite, Server };

inline std::string BackendName(const ::testing::TestParamInfo<TBackend>& info) {
  return info.param == TBackend::Sqlite ? "Sqlite" : "Server";
}

// A form with the connection "Database" and the dataset "qQuery", as the tool has them.
class DataSetTest : public ::testing::Test {
 protected:
  // Connects the form's connection to `backend`; false (and the test skipped) when the
  // server is wanted but not configured.
  bool Use(TBackend backend) {
    backend_ = backend;
    if (backend == TBackend::Server) {
      if (!HaveServer()) return false;
      stmttest::UseServer(*db);
    } else {
      file_ = std::make_unique<stmttest::TempPath>(".db");
      stmttest::UseSqlite(*db, file_->str());
    }
    return true;
  }
  // Connects `other` to the database of the dataset's connection.
  void UseSame(THdbc& other) {
    if (backend_ == TBackend::Server)
      stmttest::UseServer(other);
    else
      stmttest::UseSqlite(other, file_->str());
  }
  void TearDown() override {
    q->Close();
    for (const std::string& t : tables_) {
      try {
        Exec(*db, "DROP TABLE " + t);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "cleanup of " << t << ": " << e.what();
      }
    }
  }
  // A fresh table with these columns; dropped after the test.
  std::string Table(const std::string& columns) {
    std::string name = UniqueName("qds");
    Exec(*db, "CREATE TABLE " + name + " (" + columns + ")");
    tables_.push_back(name);
    return name;
  }
  void Run(const std::string& sql) { Exec(*db, sql); }
  void OpenQuery(const std::string& sql) {
    q->Close();
    q->SQL().Clear();
    q->SQL().Add(sql);
    q->Open();
  }
  // Values of one field over all records from the first on.
  std::vector<std::string> Column(const std::string& field) {
    std::vector<std::string> values;
    q->First();
    while (!q->Eof()) {
      values.push_back(q->FieldByName(field)->AsString());
      q->Next();
    }
    return values;
  }

  TComponent form;
  THdbc* db = [this] {
    auto* c = new THdbc(&form);
    c->SetName("Database");
    return c;
  }();
  TwwOEDataSet* q = [this] {
    auto* d = new TwwOEDataSet(&form);
    d->SetName("qQuery");
    return d;
  }();
  TBackend backend_ = TBackend::Sqlite;

 private:
  std::unique_ptr<stmttest::TempPath> file_;
  std::vector<std::string> tables_;
};

}  // namespace dstest

}  // namespace quorvel
