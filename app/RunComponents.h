#pragma once
// The library components a correction run works with on one connection.
namespace quorvel {
class TComponent;
class THdbc;
class THstmt;
class TOECatalog;
class TwwOEDataSet;
}  // namespace quorvel

#include "app/RunTarget.h"

namespace selvar {

struct TRunComponents {
  quorvel::THdbc* Database = nullptr;        // the connection
  quorvel::TOECatalog* oeCatalog = nullptr;  // the table list
  quorvel::THstmt* hQuery = nullptr;         // each column's UPDATE
  quorvel::THstmt* hCount = nullptr;         // counts: read-only, forward-only
  quorvel::TwwOEDataSet* qQuery = nullptr;   // each table's probe
};

// Creates the components, owned by `owner` and named as the window names them, configured
// for a run: the catalog lists tables only, the probe is a live dataset whose blobs are read
// on demand.
TRunComponents CreateRunComponents(quorvel::TComponent* owner);

// Closes `connection` and points it at `target`: its data source, or the driver "SQL Server"
// with its server and database.
void PointConnection(quorvel::THdbc& connection, const TRunTarget& target);

}  // namespace selvar
