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

TEST(CommandLine, TimeoutPreviewAndReport) {
  struct Extra {
    std::vector<std::string> args;
    unsigned timeout;
    std::optional<std::string> invalid;
    bool preview;
    std::optional<std::string> report;
  };
  const Extra cases[] = {
      {{}, 0, {}, false, {}},
      {{"/timeout=30", "/Preview", "/report=/tmp/R.csv"}, 30, {}, true, "/tmp/R.csv"},
      {{"/TIMEOUT=5", "/TIMEOUT=7"}, 7, {}, false, {}},
      {{"/TIMEOUT=0"}, 0, {}, false, {}},
      {{"/TIMEOUT=abc"}, 0, "abc", false, {}},
      {{"/TIMEOUT="}, 0, "", false, {}},
      {{"/TIMEOUT=-1"}, 0, "-1", false, {}},
      {{"/TIMEOUT=86401"}, 0, "86401", false, {}},
      {{"/TIMEOUT=x", "/TIMEOUT=3"}, 3, {}, false, {}},
      {{"/PREVIEWS", "/REPORT"}, 0, {}, false, {}},
  };
  for (const Extra& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    TCommandLine r = ParseCommandLine(c.args);
    EXPECT_EQ(r.Timeout, c.timeout);
    EXPECT_EQ(r.InvalidTimeout, c.invalid);
    EXPECT_EQ(r.Preview, c.preview);
    EXPECT_EQ(r.Report, c.report);
  }
}
