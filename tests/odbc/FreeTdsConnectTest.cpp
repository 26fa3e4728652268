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
}  // namespace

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
