#include "app/Progress.h"

#include <cfenv>
#include <cmath>

namespace selvar {

int ProgressPosition(int index, int count) {
  if (count <= 0) return 100;
  double exact = static_cast<double>(index) * 100.0 / count;
  // nearbyint rounds in the current mode, which is to-nearest-even unless someone changed it.
  int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  double rounded = std::nearbyint(exact);
  std::fesetround(saved);
  return static_cast<int>(rounded);
}

}  // namespace selvar
