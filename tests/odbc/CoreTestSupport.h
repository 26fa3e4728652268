#pragma once
// Helpers shared by the handle-tree, diagnostics and connection tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/THdbc.h>

namespace quorvel {

namespace coretest {

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// True when the test PostgreSQL server is configured (scripts/devserver, scripts/test).
inline bool HaveServer() { return !Env("SELVAR_PG_PORT").empty(); }

#define CORE_REQUIRE_SERVER()                                                  \
  do {                                                                         \
    if (!coretest::HaveServer()) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server"; \
  } while (0)

// Fills in the credentials in BeforeConnect, as the tool does.
inline void UseServerCredentials(THdbc& c, std::vector<std::string>* log = nullptr) {
  c.BeforeConnect = [&c, log](TComponent*) {
    c.SetUserName(Env("SELVAR_PG_USER"));
    c.SetPassword(Env("SELVAR_PG_PASSWORD"));
    if (log) log->push_back("BeforeConnect");
  };
}

// Records the events of a connection together with its state at each.
inline void RecordEvents(THdbc& c, std::vector<std::string>& log) {
  auto prev = c.BeforeConnect;
  c.BeforeConnect = [prev, &log, &c](TComponent* s) {
    if (prev) prev(s);
    log.push_back(std::string("BeforeConnect:") + (c.Connected() ? "open" : "closed"));
  };
  c.AfterConnect = [&log, &c](TComponent*) {
    log.push_back(std::string("AfterConnect:") + (c.Connected() ? "open" : "closed"));
  };
  c.BeforeDisconnect = [&log, &c](TComponent*) {
    log.push_back(std::string("BeforeDisconnect:") + (c.Connected() ? "open" : "closed"));
  };
  c.AfterDisconnect = [&log, &c](TComponent*) {
    log.push_back(std::string("AfterDisconnect:") + (c.Connected() ? "open" : "closed"));
  };
}

// Collects the traced operation names while it lives.
class TraceRecorder {
 public:
  TraceRecorder() {
    previous_ = SetTraceHook([this](const char* op) { names.emplace_back(op); });
  }
  ~TraceRecorder() { SetTraceHook(previous_); }
  int CountOf(const std::string& name) const {
    int n = 0;
    for (const auto& s : names) n += s == name;
    return n;
  }
  std::vector<std::string> names;

 private:
  TTraceHook previous_;
};

}  // namespace coretest

}  // namespace quorvel
