#include "app/DatabaseRun.h"

#include <sqlext.h>

#include <algorithm>

#include "app/CorrectionStatement.h"
#include "app/DefaultSchema.h"
#include "app/JournaledColumn.h"
#include "app/LostConnection.h"
#include "app/Progress.h"
#include "app/RunObserver.h"
#include <quorvel/framework/Exception.h>
#include <quorvel/framework/TField.h>
#include <quorvel/framework/TStrings.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TOECatalog.h>
#include <quorvel/odbc/TwwOEDataSet.h>

namespace selvar {
using namespace quorvel;

namespace {

// SQL_SS_TIMESTAMPOFFSET of SQL Server's drivers (the vendor's and FreeTDS): datetimeoffset.
constexpr SQLSMALLINT kSqlServerTimestampOffset = -155;

// Schemas of the server's own catalog.
bool IsSystemSchema(const std::string& schema) {
  return schema == "pg_catalog" || schema == "information_schema" || schema == "sys" ||
         schema == "INFORMATION_SCHEMA";
}

// The time limit cancelled the statement.
bool TimedOut(const EODBC& e) {
  for (const TErrorRec& r : e.Errors())
    if (r.SqlState == "HYT00" || r.SqlState == "HYT01" || r.SqlState == "57014") return true;
  return false;
}

// The server refuses to compare the column with a date at all (a time of day, ...).
bool ComparisonRefused(const EODBC& e) {
  for (const TErrorRec& r : e.Errors())
    if (r.SqlState.starts_with("22") || r.SqlState == "42883" || r.SqlState == "42804") return true;
  return false;
}

}  // namespace

TDatabaseRun::TDatabaseRun(TRunComponents components, const TRunOptions& options, TRunObserver& observer)
    : c_(components), options_(options), observer_(observer) {
  const auto applyTimeout = [this](TComponent* sender) {
    if (options_.QueryTimeout == 0) return;
    SQLSetStmtAttr(static_cast<THstmt*>(sender)->RawHandle(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(options_.QueryTimeout)), 0);
  };
  c_.hQuery->OnInit = applyTimeout;
  c_.hCount->OnInit = applyTimeout;
  c_.qQuery->Statement().OnInit = applyTimeout;
}

TDatabaseRun::~TDatabaseRun() = default;

void TDatabaseRun::SetJournal(TJournalWriter* journal) {
  std::unique_ptr<TJournaledColumn> column;
  if (journal) {
    column = std::make_unique<TJournaledColumn>(*c_.Database, *journal);
    column->Select().OnInit = c_.hQuery->OnInit;
    column->Update().OnInit = c_.hQuery->OnInit;
  }
  // Cancel may be looking at the statements of the one it replaces.
  std::lock_guard lock(cancelMutex_);
  journaled_.swap(column);
}

void TDatabaseRun::SetTarget(const TRunTarget& target) {
  // Outside the all-companies mode the connection names its server and database.
  company_ = target.Company;
  server_ = target.Row ? target.Server : "";
  database_ = target.Row ? target.Database : "";
  table_ = TTableName();
  tablesVisited_ = 0;
  place_ = TJournalPlace{target.Company, target.UsesDataSource() ? target.DataSource : "", target.Server,
                         target.Database, "", "", ""};
  PointConnection(*c_.Database, target);
}

std::vector<TTableName> TDatabaseRun::ListTables() {
  // Every schema the login can see (a driver that lists only the current schema without an
  // owner pattern lists them all with "%"), names exactly as stored.
  TOECatalog& catalog = *c_.oeCatalog;
  catalog.SetTableOwner("%");
  catalog.SetStringTrimming(stTrimNone);
  catalog.Refresh();
  std::vector<TTableName> tables;
  const TCatalogTables& found = catalog.Tables();
  for (int i = 0; i < found.Count(); ++i) {
    const TCatalogTable& t = found.Items(i);
    if (!IsSystemSchema(t.TableOwner())) tables.emplace_back(t.TableOwner(), t.TableName());
  }
  catalog.Terminate();
  return tables;
}

void TDatabaseRun::CorrectDatabase(std::vector<TColumnOutcome>& outcomes) {
  outcomes_ = &outcomes;
  THdbc& db = *c_.Database;
  CheckStopped();
  db.Connect();
  if (database_.empty()) database_ = db.GetInfoString(SQL_DATABASE_NAME);
  if (server_.empty()) server_ = db.GetInfoString(SQL_SERVER_NAME);
  if (!place_.DataSource.empty()) {
    place_.Server = server_;
    place_.Database = database_;
  }
  const size_t firstOutcome = outcomes.size();
  const std::vector<TTableName> tables = ListTables();
  quote_ = db.GetInfoString(SQL_IDENTIFIER_QUOTE_CHAR);
  forms_ = CorrectionForms(db.GetInfoString(SQL_DBMS_NAME), db.GetInfoInteger(SQL_TIMEDATE_FUNCTIONS));
  defaultSchema_ = DefaultSchema(*c_.hCount);

  // The log gets the database's outcomes once they are final, also when the run stops here.
  const auto logOutcomes = [&] {
    for (size_t i = firstOutcome; i < outcomes.size(); ++i) {
      const TColumnOutcome& o = outcomes[i];
      // A column corrected in a second form is told, with the form and the minus form's refusal.
      const bool logged = o.Outcome == TOutcome::WouldCorrect ? o.Rows > 0
                                                              : o.Outcome != TOutcome::Corrected || !o.Message.empty();
      if (logged) observer_.LogLine(OutcomeLogLine(o, defaultSchema_));
    }
  };
  std::vector<TVisitedTable> visited;
  // The current table's columns whose UPDATE failed: recorded after its other columns.
  std::vector<TColumnOutcome> failed;
  TwwOEDataSet& probe = *c_.qQuery;
  TStringList columns;
  const int n = static_cast<int>(tables.size());
  try {
    for (int i = 0; i < n; ++i) {
      CheckStopped();
      table_ = tables[i];
      const TTableName& table = table_;
      observer_.TableStarted(DisplayName(table, defaultSchema_));
      columns.Clear();
      probe.Close();
      probe.SQL().Clear();
      probe.SQL().Add(ProbeStatement(table, quote_));
      try {
        probe.Open();
        for (int j = 0; j < probe.FieldCount(); ++j) {
          TField* field = probe.Fields(j);
          const TFieldType type = field->DataType();
          if (!field->FieldName().empty() && (type == ftDate || type == ftTime || type == ftDateTime))
            columns.Add(field->FieldName());
        }
        // SQL Server's datetimeoffset has no field type (its drivers report it as
        // SQL_SS_TIMESTAMPOFFSET), yet it is a date and time: its columns are corrected too.
        THstmt& described = probe.Statement();
        for (int j = 1; j <= described.NumCols(); ++j)
          if (described.ColSqlType(j) == kSqlServerTimestampOffset && !described.ColNames()[j - 1].empty())
            columns.Add(described.ColNames()[j - 1]);
      } catch (const EODBC& e) {
        // A probe cancelled by the time limit leaves the table's values as they are; any
        // other failure stops the run.
        if (ConnectionGone(e)) throw Exception(LostConnectionMessage(e.Errors()));
        CheckStopped();
        if (!TimedOut(e)) throw;
        Record(Outcome(table, "", TOutcome::NotCorrected, -1, e.Message()));
      }
      probe.Close();
      const size_t tableOutcomes = outcomes.size();
      failed.clear();
      if (options_.Preview && columns.Count() > 1)
        PreviewTable(table, columns);
      else
        for (int c = 0; c < columns.Count(); ++c) CorrectColumn(table, columns[c], failed);
      const size_t firstFailed = outcomes.size();
      for (TColumnOutcome& f : failed) Record(std::move(f));
      failed.clear();
      if (!options_.Preview && columns.Count() > 0)
        visited.push_back(
            TVisitedTable{TTableColumns{table, columns.Lines()}, tableOutcomes, firstFailed, outcomes.size()});
      tablesVisited_ = i + 1;
      observer_.ProgressChanged(ProgressPosition(i, n));
    }
    FinalCount(visited);
  } catch (...) {
    // Stopped before the final count reached them, the columns whose UPDATE failed keep the
    // server's message, and say that what remains was not counted.
    for (TColumnOutcome& f : failed) Record(Uncounted(std::move(f)));
    for (const TVisitedTable& v : visited)
      if (!v.Counted)
        for (size_t i = v.FirstFailed; i < v.EndOutcome; ++i) outcomes[i] = Uncounted(std::move(outcomes[i]));
    logOutcomes();
    throw;
  }
  logOutcomes();
  observer_.LogLine(SummaryLine(database_, n,
                                std::vector<TColumnOutcome>(outcomes.begin() + firstOutcome, outcomes.end()),
                                options_.Preview));
  observer_.LogFlush();
  db.SetConnected(false);
  observer_.ProgressChanged(100);
  table_ = TTableName();
  observer_.TableStarted("");
}

TColumnOutcome TDatabaseRun::Outcome(const TTableName& table, const std::string& column, TOutcome outcome,
                                     int64_t rows, std::string message) const {
  return TColumnOutcome{company_, server_, database_, table.Name, column, outcome, rows, std::move(message),
                        table.Schema};
}

void TDatabaseRun::Record(TColumnOutcome outcome) { outcomes_->push_back(std::move(outcome)); }

void TDatabaseRun::CorrectColumn(const TTableName& table, const std::string& column,
                                 std::vector<TColumnOutcome>& failed) {
  THstmt& update = *c_.hQuery;
  const bool preview = options_.Preview;
  update.Close();
  CheckStopped();
  try {
    if (preview) {
      Record(Outcome(table, column, TOutcome::WouldCorrect, CountOf(RangeCountStatement(table, column, quote_)), ""));
      return;
    }
    Record(Outcome(table, column, TOutcome::Corrected, Correct(table, column, TCorrectionForm::Minus), ""));
  } catch (const EODBC& e) {
    // A lost connection stops the run: the next statement would silently reconnect.
    if (ConnectionGone(e)) throw;
    StopIfCancelled(table, column);
    if (preview && !TimedOut(e) && ComparisonRefused(e))
      Record(Outcome(table, column, TOutcome::NotApplicable, 0, e.Message()));
    else if (preview || TimedOut(e))
      Record(Outcome(table, column, TOutcome::NotCorrected, -1, e.Message()));
    else
      CorrectInSecondForm(table, column, e.Message(), failed);
  } catch (const EJournal&) {
    throw;
  } catch (const Exception& e) {
    failed.push_back(Outcome(table, column, TOutcome::NotCorrected, -1, e.Message()));
  }
}

void TDatabaseRun::CorrectInSecondForm(const TTableName& table, const std::string& column,
                                       const std::string& refusal, std::vector<TColumnOutcome>& failed) {
  if (forms_.size() < 2) {
    failed.push_back(Outcome(table, column, TOutcome::NotCorrected, -1, refusal));
    return;
  }
  const TCorrectionForm form = forms_[1];
  const std::string name = CorrectionFormName(form);
  if (Stopping()) {
    // Stopped after the refusal: the column is reported with it.
    failed.push_back(Outcome(table, column, TOutcome::NotCorrected, -1, refusal));
    throw ERunStopped();
  }
  try {
    const int64_t rows = Correct(table, column, form);
    Record(Outcome(table, column, TOutcome::Corrected, rows, name + " used; the minus form was refused: " + refusal));
  } catch (const EODBC& e) {
    if (ConnectionGone(e)) throw;
    StopIfCancelled(table, column);
    TColumnOutcome outcome =
        Outcome(table, column, TOutcome::NotCorrected, -1, refusal + "; " + name + " was refused too: " + e.Message());
    if (TimedOut(e))
      Record(std::move(outcome));
    else
      failed.push_back(std::move(outcome));
  } catch (const EJournal&) {
    throw;
  } catch (const Exception& e) {
    failed.push_back(Outcome(table, column, TOutcome::NotCorrected, -1, refusal + "; " + name + ": " + e.Message()));
  }
}

void TDatabaseRun::PreviewTable(const TTableName& table, const TStrings& columns) {
  THstmt& count = *c_.hCount;
  count.Close();
  CheckStopped();
  try {
    count.SetSQL(RangeCountsStatement(table, columns.Lines(), quote_));
    count.Execute();
    const bool row = count.FetchNext();
    std::vector<int64_t> counts;
    for (int c = 0; c < columns.Count(); ++c) counts.push_back(row ? count.ColInt64(c + 1) : -1);
    count.Close();
    for (int c = 0; c < columns.Count(); ++c) Record(Outcome(table, columns[c], TOutcome::WouldCorrect, counts[c], ""));
  } catch (const EODBC& e) {
    if (ConnectionGone(e)) throw;
    CheckStopped();
    if (TimedOut(e)) {
      for (int c = 0; c < columns.Count(); ++c) Record(Outcome(table, columns[c], TOutcome::NotCorrected, -1, e.Message()));
      return;
    }
    // A column the server cannot compare spoils the table's statement: each on its own.
    std::vector<TColumnOutcome> unused;
    for (int c = 0; c < columns.Count(); ++c) CorrectColumn(table, columns[c], unused);
  }
}

bool TDatabaseRun::TryCounts(const std::string& sql, const std::vector<std::vector<int64_t>*>& into, bool numbered) {
  THstmt& count = *c_.hCount;
  CheckStopped();
  try {
    count.Close();
    count.SetSQL(sql);
    count.Execute();
    // One row of counts, or a row per table that starts with the table's place in `into`.
    for (size_t row = 0; count.FetchNext(); ++row) {
      const size_t table = numbered ? static_cast<size_t>(count.ColInt64(1)) : row;
      if (table >= into.size()) continue;
      std::vector<int64_t>& counts = *into[table];
      for (size_t i = 0; i < counts.size(); ++i) counts[i] = count.ColInt64(static_cast<int>(i + 1 + numbered));
    }
    count.Close();
    return true;
  } catch (const EODBC& e) {
    if (ConnectionGone(e)) throw;
    CheckStopped();
    count.Close();
    return false;
  }
}

void TDatabaseRun::FinalCount(std::vector<TVisitedTable>& visited) {
  // What is left in every visited column: tables counted together, in batches; a batch the
  // server refuses table by table, a table column by column. -1 where no count could be had.
  // Each table's outcomes follow its counts as soon as it has them.
  constexpr size_t kBatch = 50;
  std::vector<std::vector<int64_t>> counts;
  for (const TVisitedTable& v : visited) counts.emplace_back(v.Columns.Columns.size(), -1);
  for (size_t first = 0; first < visited.size(); first += kBatch) {
    const size_t last = std::min(visited.size(), first + kBatch);
    std::vector<TTableColumns> batch;
    std::vector<std::vector<int64_t>*> into;
    for (size_t t = first; t < last; ++t) {
      batch.push_back(visited[t].Columns);
      into.push_back(&counts[t]);
    }
    if (batch.size() > 1 && TryCounts(RangeCountsStatement(batch, quote_), into, true)) {
      for (size_t t = first; t < last; ++t) FollowCount(visited[t], counts[t], {});
      continue;
    }
    for (size_t t = first; t < last; ++t) {
      const TTableColumns& table = visited[t].Columns;
      if (TryCounts(RangeCountsStatement(table.Table, table.Columns, quote_), {&counts[t]}, false)) {
        FollowCount(visited[t], counts[t], {});
        continue;
      }
      // The refusal of a column's comparison, by column.
      std::vector<std::string> refusals(table.Columns.size());
      for (size_t c = 0; c < table.Columns.size(); ++c) {
        CheckStopped();
        try {
          counts[t][c] = CountOf(RangeCountStatement(table.Table, table.Columns[c], quote_));
        } catch (const EODBC& e) {
          if (ConnectionGone(e)) throw;
          CheckStopped();
          c_.hCount->Close();
          if (!TimedOut(e) && ComparisonRefused(e)) refusals[c] = e.Message();
        }
      }
      FollowCount(visited[t], counts[t], refusals);
    }
  }
}

void TDatabaseRun::FollowCount(TVisitedTable& table, const std::vector<int64_t>& counts,
                               const std::vector<std::string>& refusals) {
  // The outcomes follow what is left, whatever the UPDATE said.
  const std::vector<std::string>& columns = table.Columns.Columns;
  for (size_t i = table.FirstOutcome; i < table.EndOutcome; ++i) {
    TColumnOutcome& o = (*outcomes_)[i];
    const auto at = std::find(columns.begin(), columns.end(), o.Column);
    if (o.Column.empty() || at == columns.end()) continue;
    const size_t c = static_cast<size_t>(at - columns.begin());
    const int64_t remaining = counts[c];
    if (o.Outcome == TOutcome::Corrected && remaining > 0) {
      o.Outcome = TOutcome::NotCorrected;
      o.Rows = remaining;
      o.Message = "changed back after the UPDATE" + (o.Message.empty() ? "" : "; " + o.Message);
    } else if (o.Outcome == TOutcome::NotCorrected && remaining == 0) {
      o.Outcome = TOutcome::NothingToCorrect;
      o.Rows = 0;
    } else if (o.Outcome == TOutcome::NotCorrected && remaining > 0) {
      o.Rows = remaining;
    } else if (o.Outcome == TOutcome::NotCorrected && !refusals.empty() && !refusals[c].empty()) {
      o.Outcome = TOutcome::NotApplicable;
      o.Rows = 0;
    }
  }
  table.Counted = true;
}

int64_t TDatabaseRun::Update(const std::string& sql) {
  THstmt& update = *c_.hQuery;
  update.Close();
  update.SetSQL(sql);
  update.Execute();
  const int64_t rows = update.NumRowsAffected();
  update.Close();
  return rows;
}

int64_t TDatabaseRun::Correct(const TTableName& table, const std::string& column, TCorrectionForm form) {
  const std::string update = CorrectionStatement(table, column, quote_, form);
  if (!journaled_) return Update(update);
  place_.Schema = table.Schema;
  place_.Table = table.Name;
  place_.Column = column;
  return journaled_->Correct(place_, TableSql(table, quote_), update, MovedValue(column, quote_, form), quote_);
}

int64_t TDatabaseRun::CountOf(const std::string& sql) {
  THstmt& count = *c_.hCount;
  count.Close();
  count.SetSQL(sql);
  count.Execute();
  const int64_t n = count.FetchNext() ? count.ColInt64(1) : -1;
  count.Close();
  return n;
}

bool TDatabaseRun::ConnectionGone(const EODBC& e) {
  if (e.ConnectionLost()) return true;
  for (const TErrorRec& r : e.Errors())
    if (r.SqlState.starts_with("57P")) return true;  // the server ended the session
  SQLUINTEGER dead = SQL_CD_FALSE;
  return c_.Database->RawHandle() &&
         SQL_SUCCEEDED(SQLGetConnectAttr(c_.Database->RawHandle(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

TColumnOutcome TDatabaseRun::StoppedOutcome(const std::string& message) const {
  return Outcome(table_, "", TOutcome::Stopped, 0, message);
}

TColumnOutcome TDatabaseRun::Uncounted(TColumnOutcome outcome) {
  outcome.Message = "the run stopped before the final count: " + outcome.Message;
  return outcome;
}

void TDatabaseRun::CheckStopped() const {
  if (Stopping()) throw ERunStopped();
}

void TDatabaseRun::StopIfCancelled(const TTableName& table, const std::string& column) {
  if (!Stopping()) return;
  // The statement is atomic: cancelled, it changed nothing.
  Record(Outcome(table, column, TOutcome::NotCorrected, -1, "cancelled"));
  throw ERunStopped();
}

void TDatabaseRun::Cancel() {
  std::lock_guard lock(cancelMutex_);
  std::vector<THstmt*> statements{c_.hQuery, c_.hCount, &c_.qQuery->Statement()};
  if (journaled_) statements.insert(statements.end(), {&journaled_->Select(), &journaled_->Update()});
  for (THstmt* statement : statements) {
    try {
      statement->Cancel();
    } catch (const EODBC&) {
      // The statement ends by itself: the stop flag lets no other start.
    }
  }
}

}  // namespace selvar
