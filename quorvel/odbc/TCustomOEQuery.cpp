/*
 * Each change of the SQL lines hands their full text to the inherited SetSQL.
 */
#include <quorvel/odbc/TCustomOEQuery.h>

#include <quorvel/framework/Trace.h>

namespace quorvel {

TCustomOEQuery::TCustomOEQuery(TComponent* owner) : TCustomOEDataSet(owner) {
  Trace("TCustomOEQuery.Create");
  sqlLines_.OnChange = [this](TStrings& lines) { TCustomOEDataSet::SetSQL(lines.Text()); };
}

TCustomOEQuery::~TCustomOEQuery() {
  Trace("TCustomOEQuery.Destroy");
  // Detached so later list changes cannot call into this object.
  sqlLines_.OnChange = nullptr;
}

}  // namespace quorvel
