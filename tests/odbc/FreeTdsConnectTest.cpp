// A real SQL Server driver (FreeTDS) registered as "SQL Server" takes the connection
// attributes the tool sends; with nothing listening it reports a connection failure.
// Its own executable: the driver manager reads ODBCSYSINI once per process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sql.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/SilentListener.h"

#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>

using namespace quorvel;

namespace fs = std::filesystem;

namespace {
const char* const kFreeTds = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A loopback port that was free a moment ago: bound, read back, closed.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// The driver registered as "SQL Server" in a private configuration, for one test.
class FreeTdsConfig {
 public:
  FreeTdsConfig() {
    char pattern[] = "/tmp/selvar-tds-XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
    std::ofstream ini(dir_ / "odbcinst.ini");
    ini << "[SQL Server]\nDescription = FreeTDS\nDriver = " << kFreeTds << "\n";
  }
  ~FreeTdsConfig() { fs::remove_all(dir_); }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
};

// Reads what one client sends (the login packet) until it stops sending for half a second,
// then closes the connection.
class LoginCapture {
 public:
  LoginCapture() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 1) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
    reader_ = std::thread([this] {
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      timeval wait{0, 500000};
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      char buffer[4096];
      ssize_t n;
      while ((n = recv(client, buffer, sizeof buffer, 0)) > 0) bytes_.append(buffer, n);
      close(client);
    });
  }
  ~LoginCapture() {
    shutdown(fd_, SHUT_RDWR);
    if (reader_.joinable()) reader_.join();
    close(fd_);
  }
  int Port() const { return port_; }
  // Everything received, once the client is done.
  const std::string& Bytes() {
    if (reader_.joinable()) reader_.join();
    return bytes_;
  }

 private:
  int fd_;
  int port_ = 0;
  std::thread reader_;
  std::string bytes_;
};
}  // namespace

// The TDS 5.0 login record carries the password as sent: 30 bytes at offset 70, its length at
// 100. Values quoted by the connection string arrive whole.
TEST(FreeTds, QuotedPasswordsArriveWhole) {
  if (!fs::exists(kFreeTds)) GTEST_SKIP() << "FreeTDS ODBC driver not installed";
  FreeTdsConfig config;
  ScopedEnv sysini("ODBCSYSINI", config.Dir().string());
  ScopedEnv ini("ODBCINI", (config.Dir() / "odbc.ini").string());
  // FreeTDS 1.3 takes "}}" inside braces literally, so passwords with "}" are left out here.
  for (const std::string password : {"Ta;jno=1", "x;DATABASE=other", "a=b", " sp ace ", "{open"}) {
    SCOPED_TRACE(password);
    LoginCapture capture;
    ASSERT_GT(capture.Port(), 0);
    ScopedEnv tdsport("TDSPORT", std::to_string(capture.Port()));
    THdbc c;
    c.SetDriver("SQL Server");
    c.Attributes().Add("SERVER=127.0.0.1");
    c.Attributes().Add("DATABASE=selvar");
    c.Attributes().Add("TDS_Version=5.0");
    c.SetUserName("sa");
    c.SetPassword(password);
    EXPECT_THROW(c.Connect(), EODBC);
    const std::string& sent = capture.Bytes();
    ASSERT_GT(sent.size(), 101u);
    const size_t length = static_cast<unsigned char>(sent[100]);
    EXPECT_EQ(sent.substr(70, length), password);
  }
}

// A server that accepts and never answers: the login time-out ends the attempt. The protocol
// version is the one SQL Server speaks: left to choose, FreeTDS 1.3 falls back to TDS 5.0
// after the time-out, and that login waits without limit.
TEST(FreeTds, LoginTimeoutEndsASilentServer) {
  if (!fs::exists(kFreeTds)) GTEST_SKIP() << "FreeTDS ODBC driver not installed";
  FreeTdsConfig config;
  testsupport::SilentListener silent;
  ASSERT_GT(silent.Port(), 0);
  ScopedEnv sysini("ODBCSYSINI", config.Dir().string());
  ScopedEnv ini("ODBCINI", (config.Dir() / "odbc.ini").string());
  ScopedEnv tdsport("TDSPORT", std::to_string(silent.Port()));
  THdbc c;
  c.SetDriver("SQL Server");
  c.Attributes().Add("SERVER=127.0.0.1");
  c.Attributes().Add("DATABASE=selvar");
  c.Attributes().Add("TDS_Version=7.4");
  c.SetUserName("sa");
  c.SetPassword("secret");
  c.SetLoginTimeout(2);
  const auto start = std::chrono::steady_clock::now();
  try {
    c.Connect();
    ADD_FAILURE() << "connected to a silent listener";
  } catch (const EODBC& e) {
    std::string states;
    for (const TErrorRec& r : e.Errors()) states += r.SqlState + " " + r.ErrorMsg + "\n";
    EXPECT_NE(states.find("HYT00"), std::string::npos) << states;
    RecordProperty("records", states);
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(1500));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(FreeTds, UnreachableServerIsAConnectionFailure) {
  if (!fs::exists(kFreeTds)) GTEST_SKIP() << "FreeTDS ODBC driver not installed";
  char pattern[] = "/tmp/selvar-tds-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  {
    std::ofstream ini(dir / "odbcinst.ini");
    ini << "[SQL Server]\nDescription = FreeTDS\nDriver = " << kFreeTds << "\n";
  }
  const int port = ClosedPort();
  ASSERT_GT(port, 0);
  {
    ScopedEnv sysini("ODBCSYSINI", dir.string());
    ScopedEnv ini("ODBCINI", (dir / "odbc.ini").string());
    ScopedEnv tdsport("TDSPORT", std::to_string(port));

    THdbc c;
    c.SetDriver("SQL Server");
    c.Attributes().Add("SERVER=127.0.0.1");
    c.Attributes().Add("DATABASE=selvar");
    c.SetUserName("sa");
    c.SetPassword("secret");
    const auto start = std::chrono::steady_clock::now();
    try {
      c.Connect();
      ADD_FAILURE() << "connected to a closed port";
    } catch (const EODBC& e) {
      bool connectionState = false;
      std::string all;
      for (const TErrorRec& r : e.Errors()) {
        all += r.SqlState + " " + std::to_string(r.NativeError) + " " + r.ErrorMsg + "\n";
        connectionState |= r.SqlState == "08S01" || r.SqlState == "08001";
        // Attribute complaints would be 01S00 (invalid attribute) or IM0xx (driver manager).
        EXPECT_NE(r.SqlState, "01S00") << all;
        EXPECT_NE(r.SqlState.substr(0, 2), "IM") << all;
      }
      EXPECT_TRUE(connectionState) << all;
      RecordProperty("records", all);
      EXPECT_FALSE(c.Connected());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
  fs::remove_all(dir);
}
