/*
 * Starts a throwaway PostgreSQL cluster. The constructor makes a temporary folder, runs initdb and
 * pg_ctl from SELVAR_PG_BIN, and keeps the first loopback port the server starts on; the
 * destructor stops it and deletes the folder. Each failing step stores a reason in error_ and
 * returns early with port_ still 0, which is also what tells the destructor to skip the stop.
 * Commands run through std::system with the paths in single quotes, and go through AsOwner when
 * the process is root.
 */
#include "PrivatePgServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quorvel {

namespace {
// Binding to port 0 lets the kernel choose a free port, and getsockname reads it back. The socket
// is closed before the server binds, so another process can take the port in between. Returns 0 on
// any failure.
int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// Server programs refuse to run as root: they run as the postgres user then.
std::string AsOwner(const std::string& command) {
  return getuid() == 0 ? "runuser -u postgres -- " + command : command;
}
}  // namespace

PrivatePgServer::PrivatePgServer() {
  const char* bin = std::getenv("SELVAR_PG_BIN");
  if (!bin || !*bin) {
    error_ = "SELVAR_PG_BIN not set";
    return;
  }
  bin_ = bin;
  std::string pattern = (std::filesystem::temp_directory_path() / "selvar-pgown-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    error_ = "no temporary folder";
    return;
  }
  dir_ = pattern;
  // initdb runs as postgres when the process is root, so that user must own the folder it writes
  // into.
  if (getuid() == 0 && std::system(("chown postgres '" + dir_ + "'").c_str()) != 0) {
    error_ = "cannot hand the folder to postgres";
    return;
  }
  // The server writes its log itself, as the owner of the data folder.
  std::string log = "'" + dir_ + "/data/server.log'";
  // `-A trust` lets the postgres superuser connect without a password, and `--no-sync` skips
  // flushing the new cluster to disk.
  if (std::system(AsOwner("'" + bin_ + "/initdb' -D '" + dir_ + "/data' -U postgres -A trust " +
                          "-E UTF8 --locale=C.UTF-8 --no-sync >/dev/null 2>&1")
                      .c_str()) != 0) {
    error_ = "initdb failed";
    return;
  }
  {
    std::ofstream conf(dir_ + "/data/postgresql.conf", std::ios::app);
    // Appended lines come after the defaults in the file, so these values are the ones the server
    // uses.
    conf << "listen_addresses = '127.0.0.1'\nfsync = off\nsynchronous_commit = off\n"
            "full_page_writes = off\ntimezone = 'UTC'\n";
  }
  // Up to five tries, each with a newly chosen port. A try that finds no port still counts. `-w`
  // waits until the server accepts connections, and `-k` puts its socket in the temporary folder.
  for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
    int port = FreePort();
    if (port == 0) continue;
    std::string start = AsOwner("'" + bin_ + "/pg_ctl' -D '" + dir_ + "/data' -l " + log +
                                " -w -o '-p " + std::to_string(port) + " -k " + dir_ +
                                "' start >/dev/null 2>&1");
    if (std::system(start.c_str()) == 0) port_ = port;
  }
  if (port_ == 0) error_ = "the server did not start";
}

PrivatePgServer::~PrivatePgServer() {
  // Immediate mode stops the server without waiting for sessions to end.
  if (port_ != 0)
    std::system(AsOwner("'" + bin_ + "/pg_ctl' -D '" + dir_ + "/data' -m immediate -w stop " +
                        ">/dev/null 2>&1")
                    .c_str());
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string PrivatePgServer::Attributes() const {
  // If the server never started, the text carries PORT=0.
  return "SERVER=127.0.0.1\nPORT=" + std::to_string(port_) + "\nDATABASE=postgres";
}

}  // namespace quorvel
