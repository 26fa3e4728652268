/*
 * Writes a trace message when the dataset is created and destroyed, and reads or sets the
 * statement's connection through the name of the connection component.
 */
#include <quorvel/odbc/TwwOEDataSet.h>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/THdbc.h>

namespace quorvel {

TwwOEDataSet::TwwOEDataSet(TComponent* owner) : TOEQuery(owner) { Trace("TwwOEDataSet.Create"); }

TwwOEDataSet::~TwwOEDataSet() { Trace("TwwOEDataSet.Destroy"); }

// Empty when no connection is set.
std::string TwwOEDataSet::DatabaseName() const { return hDbc() ? hDbc()->Name() : std::string(); }

void TwwOEDataSet::SetDatabaseName(const std::string& value) {
  if (!Owner()) return;
  // A name that matches no component, or matches a component that is not a THdbc, leaves the
  // connection as it was.
  if (auto* connection = dynamic_cast<THdbc*>(Owner()->FindComponent(value))) SetHdbc(connection);
}

}  // namespace quorvel
