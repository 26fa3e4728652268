#pragma once
// A PostgreSQL server of the test's own, in a temporary folder, for tests that crash
// backends: killing one makes the postmaster restart every session, which must not reach
// the shared test server.
#include <string>

namespace quorvel {

class PrivatePgServer {
 public:
  // Starts the server; Port() is 0 and Error() tells why when it could not.
  PrivatePgServer();
  ~PrivatePgServer();
  PrivatePgServer(const PrivatePgServer&) = delete;
  PrivatePgServer& operator=(const PrivatePgServer&) = delete;

  int Port() const { return port_; }
  const std::string& Error() const { return error_; }
  // Attributes for a THdbc with the driver "SQL Server": superuser postgres, database postgres.
  std::string Attributes() const;

 private:
  std::string dir_;
  std::string bin_;
  int port_ = 0;
  std::string error_;
};

}  // namespace quorvel
