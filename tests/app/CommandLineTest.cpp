#include <gtest/gtest.h>

#include "app/CommandLine.h"

using namespace selvar;

namespace {
struct Case {
  std::vector<std::string> args;
  bool autoRun;
  std::optional<std::string> dsn, sn, dn;
};
}  // namespace

TEST(CommandLine, Switches) {
  const std::string long1030 = std::string(1030, 'x');
  const Case cases[] = {
      {{}, false, {}, {}, {}},
      {{"/a", "/dsn=Prod"}, true, "Prod", {}, {}},
      {{"/DNA"}, false, {}, {}, {}},
      {{"/Auto"}, false, {}, {}, {}},
      {{"/SN=a", "/SN=b"}, false, {}, "b", {}},
      {{"/SN=srv1", "/DN=db1", "/A"}, true, {}, "srv1", "db1"},
      {{"/DSN="}, false, "", {}, {}},
      {{"/sn=" + long1030}, false, {}, std::string(1024, 'x'), {}},
      {{"/dn=MixedCase"}, false, {}, {}, "MixedCase"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    TCommandLine r = ParseCommandLine(c.args);
    EXPECT_EQ(r.AutoRun, c.autoRun);
    EXPECT_EQ(r.DataSource, c.dsn);
    EXPECT_EQ(r.ServerName, c.sn);
    EXPECT_EQ(r.DatabaseName, c.dn);
  }
}
