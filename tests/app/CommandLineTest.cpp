/*
 * Checks ParseCommandLine against tables of argument lists, each row giving the TCommandLine
 * fields expected after parsing. The rows fix these rules: switch names match in any case, a
 * repeated switch keeps its last value, and "/X=" with nothing after it gives an empty string
 * rather than no value. Refused input must throw ECommandLine whose message quotes the offending
 * argument and lists the known switches. Help and version only set flags, and UsageText and
 * VersionText are searched for fixed pieces of text.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

using namespace selvar;

namespace {
// An empty optional means the switch was absent, which differs from the empty string that "/DSN="
// gives.
struct Case {
  std::vector<std::string> args;
  bool autoRun;
  std::optional<std::string> dsn, sn, dn;
};
}  // namespace

TEST(CommandLine, Switches) {
  // A 1030-character value is expected back as its first 1024 characters, so the parser cuts long
  // names rather than refusing them.
  const std::string long1030 = std::string(1030, 'x');
  const Case cases[] = {
      {{}, false, {}, {}, {}},
      {{"/a", "/dsn=Prod"}, true, "Prod", {}, {}},
      {{"/SN=a", "/SN=b"}, false, {}, "b", {}},
      {{"/SN=srv1", "/DN=db1", "/A"}, true, {}, "srv1", "db1"},
      {{"/DSN="}, false, "", {}, {}},
      {{"/sn=" + long1030}, false, {}, std::string(1024, 'x'), {}},
      {{"/dn=MixedCase"}, false, {}, {}, "MixedCase"},
  };
  for (const Case& c : cases) {
    // Names each case by its first argument so that a failure shows which row broke.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    TCommandLine r = ParseCommandLine(c.args);
    EXPECT_EQ(r.AutoRun, c.autoRun);
    EXPECT_EQ(r.DataSource, c.dsn);
    EXPECT_EQ(r.ServerName, c.sn);
    EXPECT_EQ(r.DatabaseName, c.dn);
  }
}

TEST(CommandLine, TimeoutPreviewReportJobsAndContinue) {
  struct Extra {
    std::vector<std::string> args;
    unsigned timeout;
    bool preview;
    std::optional<std::string> report;
    unsigned jobs;
    bool continueRun;
  };
  // With no switches, Timeout is 0 and Jobs is 1. The accepted ends are TIMEOUT 0 and 86400 and J
  // 1 and 64; the refusal test checks 86401 and 65.
  const Extra cases[] = {
      {{}, 0, false, {}, 1, false},
      {{"/timeout=30", "/Preview", "/report=/tmp/R.csv"}, 30, true, "/tmp/R.csv", 1, false},
      {{"/TIMEOUT=5", "/TIMEOUT=7"}, 7, false, {}, 1, false},
      {{"/TIMEOUT=0", "/TIMEOUT=86400"}, 86400, false, {}, 1, false},
      {{"/j=8", "/continue"}, 0, false, {}, 8, true},
      {{"/J=1", "/J=64"}, 0, false, {}, 64, false},
      {{"/J=3", "/REPORT="}, 0, false, "", 3, false},
  };
  for (const Extra& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    TCommandLine r = ParseCommandLine(c.args);
    EXPECT_EQ(r.Timeout, c.timeout);
    EXPECT_EQ(r.Preview, c.preview);
    EXPECT_EQ(r.Report, c.report);
    EXPECT_EQ(r.Jobs, c.jobs);
    EXPECT_EQ(r.Continue, c.continueRun);
  }
}

TEST(CommandLine, RefusesUnknownSwitchesAndInvalidValues) {
  // Each refused with a message that names the argument and lists the known switches.
  const std::vector<std::vector<std::string>> refused = {
      {"/A", "/PREVEIW"}, {"/REPROT=x"}, {"/DNA"},    {"/Auto"},       {"/PREVIEWS"},
      {"/REPORT"},        {"/J"},        {"/J=0"},    {"/J=65"},       {"/J=x"},
      {"/J="},            {"/J=-1"},     {"/J=2x"},   {"/TIMEOUT=abc"}, {"/TIMEOUT="},
      {"/TIMEOUT=-1"},    {"/TIMEOUT=86401"},         {"/TIMEOUT=x", "/TIMEOUT=3"},
      {"server"},         {"-h"},        {""},
  };
  for (const std::vector<std::string>& args : refused) {
    // Lists that begin with "/A" are refused because of their second argument, so the message is
    // searched for that one, as with "/PREVEIW".
    const std::string& bad = args[args.size() > 1 && args[0] == "/A" ? 1 : 0];
    SCOPED_TRACE(bad);
    try {
      ParseCommandLine(args);
      ADD_FAILURE() << "accepted";
    } catch (const ECommandLine& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("\"" + bad + "\""), std::string::npos) << message;
      // This exact run of switch names must appear in every refusal message.
      EXPECT_NE(message.find("/PREVIEW, /REPORT=path, /J=N, /CONTINUE"), std::string::npos) << message;
    }
  }
}

TEST(CommandLine, HelpAndVersion) {
  // "--HELP" shows that help is matched without regard to case.
  for (const char* help : {"--help", "/?", "--HELP"}) EXPECT_TRUE(ParseCommandLine({help}).Help) << help;
  EXPECT_TRUE(ParseCommandLine({"--version"}).Version);
  const std::string usage = UsageText();
  for (const char* expected : {"/A ", "/DSN=name", "/SN=server", "/DN=database", "/TIMEOUT=seconds", "/PREVIEW",
                               "/REPORT=path", "/J=N", "/CONTINUE", "--help", "--version", "143", "Example:"})
    EXPECT_NE(usage.find(expected), std::string::npos) << expected;
  EXPECT_TRUE(VersionText().starts_with("selvar-datefix 1."));
}
