#pragma once
// The query dataset with its properties published.
#include <quorvel/odbc/TCustomOEQuery.h>

namespace quorvel {

class TOEQuery : public TCustomOEQuery {
 public:
  using TCustomOEQuery::TCustomOEQuery;
};

}  // namespace quorvel
