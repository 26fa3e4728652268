/*
 * Creates a run's connection, catalog, statements and dataset, all bound to the one THdbc, and
 * repoints that connection at a target's data source, or at its server and database.
 */
#include "app/RunComponents.h"

#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TOECatalog.h>
#include <quorvel/odbc/TwwOEDataSet.h>
#include "platform/CodePage.h"

namespace selvar {
using namespace quorvel;

TRunComponents CreateRunComponents(TComponent* owner) {
  TRunComponents c;
  c.Database = new THdbc(owner);
  c.Database->SetName("Database");
  c.Database->SetUserName("sa");
  // A server that accepts and never answers must not hold an unattended run for ever.
  c.Database->SetLoginTimeout(15);

  c.oeCatalog = new TOECatalog(owner);
  c.oeCatalog->SetName("oeCatalog");
  c.oeCatalog->SetHdbc(c.Database);
  c.oeCatalog->SetTableName("%");
  c.oeCatalog->SetTableType(TTableTypeSet{ttTable});
  c.oeCatalog->SetProcedureName("%");

  c.hQuery = new THstmt(owner);
  c.hQuery->SetName("hQuery");
  c.hQuery->SetHdbc(c.Database);
  c.hQuery->SetConcurrencyType(4);

  c.hCount = new THstmt(owner);
  c.hCount->SetName("hCount");
  c.hCount->SetHdbc(c.Database);

  c.qQuery = new TwwOEDataSet(owner);
  c.qQuery->SetName("qQuery");
  c.qQuery->SetHdbc(c.Database);
  c.qQuery->hStmt().SetConcurrencyType(4);
  c.qQuery->hStmt().SetBlobPlacement(bpByExec);
  c.qQuery->SetRequestLive(true);
  c.qQuery->SetEditable(true);
  // This matches the name given to the connection above.
  c.qQuery->SetDatabaseName("Database");
  return c;
}

void PointConnection(THdbc& connection, const TRunTarget& target) {
  // The connection is closed and its attributes cleared first, so nothing of an earlier target is
  // kept when it next connects.
  connection.SetConnected(false);
  connection.Attributes().Clear();
  if (target.UsesDataSource()) {
    // Target texts are UTF-8 and are converted to the locale's encoding. Clearing the driver
    // leaves the data source as the only way to connect.
    connection.SetDataSource(platform::Utf8ToLocale(target.DataSource));
    connection.SetDriver("");
    return;
  }
  connection.Attributes().Add("SERVER=" + platform::Utf8ToLocale(target.Server));
  connection.Attributes().Add("DATABASE=" + platform::Utf8ToLocale(target.Database));
  // Here the data source is cleared instead, so only one of data source and driver is set.
  connection.SetDataSource("");
  connection.SetDriver("SQL Server");
}

}  // namespace selvar
