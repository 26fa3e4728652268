#pragma once
// The query dataset with its properties published.
#include "odbc/TCustomOEQuery.h"

class TOEQuery : public TCustomOEQuery {
 public:
  using TCustomOEQuery::TCustomOEQuery;
};
