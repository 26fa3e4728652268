#include "app/DatabaseRun.h"

#include <sqlext.h>

#include "app/CorrectionStatement.h"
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
#include "platform/CodePage.h"

namespace selvar {
using namespace quorvel;

namespace {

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

void TDatabaseRun::SetTarget(const TRunTarget& target) {
  // Outside the all-companies mode the connection names its server and database.
  company_ = target.Company;
  server_ = target.Row ? target.Server : "";
  database_ = target.Row ? target.Database : "";
  table_.clear();
  c_.Database->SetConnected(false);
  c_.Database->Attributes().Clear();
  if (target.UsesDataSource()) {
    c_.Database->SetDataSource(platform::Utf8ToLocale(target.DataSource));
    c_.Database->SetDriver("");
    return;
  }
  c_.Database->Attributes().Add("SERVER=" + platform::Utf8ToLocale(target.Server));
  c_.Database->Attributes().Add("DATABASE=" + platform::Utf8ToLocale(target.Database));
  c_.Database->SetDataSource("");
  c_.Database->SetDriver("SQL Server");
}

void TDatabaseRun::CorrectDatabase(std::vector<TColumnOutcome>& outcomes) {
  outcomes_ = &outcomes;
  THdbc& db = *c_.Database;
  db.Connect();
  if (database_.empty()) database_ = db.GetInfoString(SQL_DATABASE_NAME);
  if (server_.empty()) server_ = db.GetInfoString(SQL_SERVER_NAME);
  const size_t firstOutcome = outcomes.size();
  TStringList tables;
  TStringList columns;
  c_.oeCatalog->Refresh();
  tables.Assign(c_.oeCatalog->TableNames());
  c_.oeCatalog->Terminate();
  quote_ = db.GetInfoString(SQL_IDENTIFIER_QUOTE_CHAR);
  forms_ = CorrectionForms(db.GetInfoString(SQL_DBMS_NAME), db.GetInfoInteger(SQL_TIMEDATE_FUNCTIONS));

  TwwOEDataSet& probe = *c_.qQuery;
  const int n = tables.Count();
  for (int i = 0; i < n; ++i) {
    table_ = tables[i];
    const std::string& table = table_;
    observer_.TableStarted(table);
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
    } catch (const EODBC& e) {
      // A probe cancelled by the time limit leaves the table's values as they are; any
      // other failure stops the run.
      if (!TimedOut(e) || ConnectionGone(e)) throw;
      Record(Outcome(table, "", TOutcome::NotCorrected, -1, e.Message()));
    }
    probe.Close();
    // Columns whose UPDATE failed are looked at once the table's other columns are done, so
    // that a generated column sees its base column corrected.
    std::vector<TColumnOutcome> failed;
    if (options_.Preview && columns.Count() > 1)
      PreviewTable(table, columns);
    else
      for (int c = 0; c < columns.Count(); ++c) CorrectColumn(table, columns[c], failed);
    for (TColumnOutcome& f : failed) {
      CheckFailedColumn(f);
      Record(std::move(f));
    }
    observer_.ProgressChanged(ProgressPosition(i, n));
  }
  observer_.LogLine(SummaryLine(database_, n,
                                std::vector<TColumnOutcome>(outcomes.begin() + firstOutcome, outcomes.end()),
                                options_.Preview));
  observer_.LogFlush();
  db.SetConnected(false);
  observer_.ProgressChanged(100);
  table_.clear();
  observer_.TableStarted("");
}

TColumnOutcome TDatabaseRun::Outcome(const std::string& table, const std::string& column, TOutcome outcome,
                                       int64_t rows, std::string message) const {
  return TColumnOutcome{company_, server_, database_, table, column, outcome, rows, std::move(message)};
}

void TDatabaseRun::Record(TColumnOutcome outcome) {
  // A column corrected in a second form is told, with the form and the minus form's refusal.
  const bool logged = outcome.Outcome == TOutcome::WouldCorrect ? outcome.Rows > 0
                                                                : outcome.Outcome != TOutcome::Corrected ||
                                                                      !outcome.Message.empty();
  if (logged) observer_.LogLine(OutcomeLogLine(outcome));
  outcomes_->push_back(std::move(outcome));
}

void TDatabaseRun::CorrectColumn(const std::string& table, const std::string& column,
                                 std::vector<TColumnOutcome>& failed) {
  THstmt& update = *c_.hQuery;
  const bool preview = options_.Preview;
  update.Close();
  try {
    if (preview) {
      Record(Outcome(table, column, TOutcome::WouldCorrect, CountOf(RangeCountStatement(table, column, quote_)), ""));
      return;
    }
    Record(Outcome(table, column, TOutcome::Corrected, Update(CorrectionStatement(table, column, quote_)), ""));
  } catch (const EODBC& e) {
    // A lost connection stops the run: the next statement would silently reconnect.
    if (ConnectionGone(e)) throw;
    if (preview && !TimedOut(e) && ComparisonRefused(e))
      Record(Outcome(table, column, TOutcome::NotApplicable, 0, e.Message()));
    else if (preview || TimedOut(e))
      Record(Outcome(table, column, TOutcome::NotCorrected, -1, e.Message()));
    else
      CorrectInSecondForm(table, column, e.Message(), failed);
  } catch (const Exception& e) {
    failed.push_back(Outcome(table, column, TOutcome::NotCorrected, -1, e.Message()));
  }
}

void TDatabaseRun::CorrectInSecondForm(const std::string& table, const std::string& column,
                                       const std::string& refusal, std::vector<TColumnOutcome>& failed) {
  if (forms_.size() < 2) {
    failed.push_back(Outcome(table, column, TOutcome::NotCorrected, -1, refusal));
    return;
  }
  const TCorrectionForm form = forms_[1];
  const std::string name = CorrectionFormName(form);
  try {
    const int64_t rows = Update(CorrectionStatement(table, column, quote_, form));
    Record(Outcome(table, column, TOutcome::Corrected, rows, name + " used; the minus form was refused: " + refusal));
  } catch (const EODBC& e) {
    if (ConnectionGone(e)) throw;
    TColumnOutcome outcome =
        Outcome(table, column, TOutcome::NotCorrected, -1, refusal + "; " + name + " was refused too: " + e.Message());
    if (TimedOut(e))
      Record(std::move(outcome));
    else
      failed.push_back(std::move(outcome));
  }
}

void TDatabaseRun::PreviewTable(const std::string& table, const TStrings& columns) {
  THstmt& count = *c_.hCount;
  count.Close();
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
    if (TimedOut(e)) {
      for (int c = 0; c < columns.Count(); ++c) Record(Outcome(table, columns[c], TOutcome::NotCorrected, -1, e.Message()));
      return;
    }
    // A column the server cannot compare spoils the table's statement: each on its own.
    std::vector<TColumnOutcome> unused;
    for (int c = 0; c < columns.Count(); ++c) CorrectColumn(table, columns[c], unused);
  }
}

void TDatabaseRun::CheckFailedColumn(TColumnOutcome& outcome) {
  c_.hQuery->Close();
  try {
    const int64_t remaining = CountOf(RangeCountStatement(outcome.Table, outcome.Column, quote_));
    if (remaining == 0) outcome.Outcome = TOutcome::NothingToCorrect;
    outcome.Rows = remaining;
  } catch (const EODBC& e) {
    if (ConnectionGone(e)) throw;
    if (!TimedOut(e) && ComparisonRefused(e)) outcome.Outcome = TOutcome::NotApplicable;
  }
  if (outcome.Outcome != TOutcome::NotCorrected) outcome.Rows = 0;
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

}  // namespace selvar
