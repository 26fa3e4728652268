/*
 * Checks ProgressPosition's rounded percentage and InitialDirectoryOf, which keeps the folder part
 * of drive, UNC, Unix and bare paths.
 */
#include <gtest/gtest.h>

#include "app/CompanyTablePath.h"
#include "app/Progress.h"

using namespace selvar;

TEST(Progress, EightTablesRoundTiesToEven) {
  std::vector<int> positions;
  for (int i = 0; i < 8; ++i) positions.push_back(ProgressPosition(i, 8));
  // Halves go to the even neighbour: 12.5 gives 12, 37.5 gives 38 and 87.5 gives 88, while 2 of 3,
  // 66.67, gives 67.
  EXPECT_EQ(positions, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88}));
  EXPECT_EQ(ProgressPosition(0, 0), 100);
  EXPECT_EQ(ProgressPosition(2, 3), 67);
}

TEST(CompanyTablePath, InitialDirectory) {
  struct Case {
    const char* path;
    const char* dir;
  } cases[] = {
      {"c:\\Podjetje.db", "c:\\"},   {"c:\\data\\Podjetje.db", "c:\\data"},
      {"c:Podjetje.db", "c:"},       {"Podjetje.db", ""},
      {"\\\\srv\\x.db", "\\\\srv"},  {"/srv/selvar/Podjetje.db", "/srv/selvar"},
      {"/Podjetje.db", "/"},         {"c:\\data\\\\x.db", "c:\\data\\\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(InitialDirectoryOf(c.path), c.dir) << c.path;
}
