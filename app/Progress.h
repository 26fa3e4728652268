#pragma once

namespace selvar {

// Progress position after table `index` (from 0) of `count` tables: index * 100 / count,
// rounded to the nearest integer with ties to the even neighbour (12.5 -> 12, 37.5 -> 38).
int ProgressPosition(int index, int count);

}  // namespace selvar
