#pragma once
// The main window's settings and credentials: the read-with-default of the settings unit,
// and the database user name and password read before every connection attempt. Failures
// of the credentials read go to the log as one line each; nothing is raised.
#include <functional>
#include <string>
#include <string_view>

#include <quorvel/framework/TComponent.h>

namespace quorvel {
class THdbc;
}  // namespace quorvel

namespace selvar {
using namespace quorvel;

class TRegistry;

class TSettings : public TComponent {
 public:
  // Receives each log line (the window appends it to its log memo).
  using TLogSink = std::function<void(const std::string& line)>;

  // Works on the process's registry object, SettingsRegistry().
  TSettings(TComponent* owner, TLogSink log);
  // Works on `registry` instead, which must outlive this component.
  TSettings(TComponent* owner, TLogSink log, TRegistry& registry);

  std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName, std::string_view defaultValue);

  // User name and password from SOFTWARE\Norvent\SQL of HKEY_LOCAL_MACHINE, making sure that
  // key exists. Switches the registry to that hive for good. On failure logs
  // "Napaka pri branju uporabika: " and the error's message and returns false with the
  // values as far as they were read.
  bool GetUserNameAndPassword(std::string& userName, std::string& password);

  // Handler of the connection's BeforeConnect: sets its UserName and Password from
  // GetUserNameAndPassword, also when they are empty after a failure.
  void DatabaseBeforeConnect(THdbc& Sender);

  // Appends one line to the log.
  void FillError(const std::string& text);

 private:
  TLogSink log_;
  TRegistry& registry_;
};

}  // namespace selvar
