// selvar-credentials as an administrator runs it, and the tool's connection using what it wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "SettingsTestSupport.h"
#include "app/TSettings.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>

using namespace quorvel;
using namespace selvar;

using namespace settingstest;

namespace {

// The outcome of one command run: its exit code, or -1 when the process did not exit normally, and
// what it wrote to standard output and to standard error.
struct CommandRun {
  int status;
  std::string out, err;
};

// Runs the credentials command against the hive files that HiveFiles provides (dir_, hklm_) and
// connects the way the tool does, so a test can check what the command stored and what a
// connection then reads.
class CredentialsCommand : public HiveFiles {
 protected:
  // Runs the command with `input` on standard input (not a terminal).
  CommandRun RunCommand(const std::vector<std::string>& arguments, const std::string& input) {
    // Each argument is wrapped in single quotes so that the shell passes it as one word, as the
    // UTF-8 user name case needs.
    std::string command = SELVAR_CREDENTIALS_COMMAND;
    for (const std::string& a : arguments) command += " '" + a + "'";
    // Standard output and error go to files in dir_ because a pipe opened for writing only carries
    // standard input; they are read after pclose, when the command has ended.
    command += " >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "w");
    // Without a process nothing ran; -1 keeps this apart from any real exit code.
    if (!pipe) return {-1, "", "popen failed"};
    // A command that refuses its arguments exits without reading: no SIGPIPE for the test.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::fwrite(input.data(), 1, input.size(), pipe);
    // pclose waits for the command and returns its wait status, which WIFEXITED and WEXITSTATUS
    // take apart.
    const int status = ::pclose(pipe);
    std::signal(SIGPIPE, previous);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir_ / "out"), ReadFile(dir_ / "err")};
  }

  // The tool's server-mode connection to the test database, credentials from the registry.
  void Target(THdbc& database) {
    database.SetDriver("SQL Server");
    database.Attributes().Add("SERVER=127.0.0.1");
    database.Attributes().Add("DATABASE=db1");
    // BeforeConnect asks settings for the credentials at each Connect, so a hive rewritten between
    // two connects is read by the next one.
    database.BeforeConnect = [this, &database](TComponent*) { settings.DatabaseBeforeConnect(database); };
  }

  // Lines that settings logs through its callback; the first test expects none.
  std::vector<std::string> log;
  TSettings settings{nullptr, [this](const std::string& line) { log.push_back(line); }};
};

}  // namespace

TEST_F(CredentialsCommand, WritesWhatTheConnectionThenUses) {
  if (Env("SELVAR_PG_PORT").empty()) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
  // The user name is the only argument, and the password is one line on standard input.
  const CommandRun run = RunCommand({Env("SELVAR_PG_USER")}, Env("SELVAR_PG_PASSWORD") + "\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // The command names the hive file it wrote, and that file does not hold the password as it was
  // typed.
  EXPECT_NE(run.out.find(hklm_.string()), std::string::npos) << run.out;
  EXPECT_EQ(ReadFile(hklm_).find(Env("SELVAR_PG_PASSWORD")), std::string::npos);

  THdbc database;
  Target(database);
  database.Connect();
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(database.UserName(), Env("SELVAR_PG_USER"));
  EXPECT_EQ(database.Password(), Env("SELVAR_PG_PASSWORD"));
  database.Disconnect();

  // A wrong password, stored the same way, fails cleanly at the next attempt.
  ASSERT_EQ(RunCommand({Env("SELVAR_PG_USER")}, "not-the-password").status, 0);
  try {
    database.Connect();
    ADD_FAILURE() << "connected with a wrong password";
  } catch (const EODBC& e) {
    // A refused login ends in EODBC with SQLSTATE 08001 and the server's own message rather than
    // in any other failure.
    EXPECT_EQ(e.SqlState(), "08001");
    EXPECT_NE(e.Message().find("password authentication failed"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(database.Connected());
  // The password the failed connect tried is the one just stored, read again in BeforeConnect.
  EXPECT_EQ(database.Password(), "not-the-password");
  EXPECT_TRUE(log.empty());
}

TEST_F(CredentialsCommand, StoresIntoAnExistingHiveAndReplacesOldValues) {
  // Another key in the hive that both runs must leave untouched.
  const std::string other = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme]\r\n\"Keep\"=\"me\"\r\n\r\n";
  WriteFile(hklm_, "REGEDIT4\r\n\r\n" + other);
  ASSERT_EQ(RunCommand({"first"}, "one\r\n").status, 0);
  // Only the first input line is read; the user name is given in UTF-8.
  ASSERT_EQ(RunCommand({"\xC5\xBD" "an"}, "geslo\nsecond line is not read\n").status, 0);
  // The other section stays as it was written, the second run's values replace the first run's
  // rather than adding a section, the user name becomes one code page 1250 byte, and the password
  // is stored as hexadecimal text, not as typed.
  EXPECT_EQ(ReadFile(hklm_), "REGEDIT4\r\n\r\n" + other +
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL]\r\n"
                                 "\"UserName\"=\"\x8E" "an\"\r\n"
                                 "\"Password\"=\"C5CD4EC58D\"\r\n\r\n");
  std::string userName, password;
  // Reading back through TSettings gives the plain password.
  ASSERT_TRUE(settings.GetUserNameAndPassword(userName, password));
  EXPECT_EQ(userName, "\x8E" "an");  // code page 1250
  EXPECT_EQ(password, "geslo");
}

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  // When set, the hive path is placed under a regular file, so no folder can hold it and the write
  // fails.
  bool hiveFolderIsAFile;
  int status;
  std::string message;  // part of standard error
};

// gtest prints a case by its name alone in failure messages.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CredentialsCommandFailure : public CredentialsCommand, public testing::WithParamInterface<FailureCase> {};

TEST_P(CredentialsCommandFailure, WritesNothingAndSaysWhy) {
  const FailureCase& c = GetParam();
  if (c.hiveFolderIsAFile) {
    WriteFile(dir_ / "plain", "x");
    SetHklm(dir_ / "plain" / "HKEY_LOCAL_MACHINE.reg");
  }
  const CommandRun run = RunCommand(c.arguments, c.input);
  EXPECT_EQ(run.status, c.status);
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  // No case leaves a HKEY_LOCAL_MACHINE.reg file in dir_.
  EXPECT_FALSE(fs::exists(dir_ / "HKEY_LOCAL_MACHINE.reg"));
}

// Argument errors end with status 2 and input or write errors with 1; the generator names each
// test after its case, for example Runs/CredentialsCommandFailure/NoUserName.
INSTANTIATE_TEST_SUITE_P(
    Runs, CredentialsCommandFailure,
    testing::Values(FailureCase{"NoUserName", {}, "pw\n", false, 2, "Usage: selvar-credentials USERNAME"},
                    FailureCase{"TwoArguments", {"sa", "pw"}, "pw\n", false, 2, "Usage:"},
                    FailureCase{"EmptyInput", {"sa"}, "", false, 1, "no password line"},
                    FailureCase{"PasswordTooLong", {"sa"}, std::string(256, 'x') + "\n", false, 1,
                                "longer than 255 bytes"},
                    FailureCase{"PasswordOutsideCodePage", {"sa"}, "\xE6\x97\xA5\n", false, 1, "code page 1250"},
                    FailureCase{"InvalidUtf8", {"sa"}, "\xFF\n", false, 1, "code page 1250"},
                    FailureCase{"HiveCannotBeWritten", {"sa"}, "pw\n", true, 1, "Cannot write the registry file"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });
