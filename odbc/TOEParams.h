#pragma once
// The parameters of a query dataset. Value buffers and parameter descriptions for binding
// arrive with parameter binding; a statement text without parameter markers needs none.
#include <quorvel/framework/TParams.h>

namespace quorvel {

class TOEParams : public TParams {
 public:
  TOEParams() = default;
};

}  // namespace quorvel
