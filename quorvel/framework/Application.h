#pragma once
// What the libraries ask of the application: its windows, its title, its message pump and
// its ways of showing errors. The program sets its own implementation at start-up; the
// default one has no window and writes errors to standard error.
#include <exception>
#include <string>

namespace quorvel {

class TComponent;

class TApplicationHooks {
 public:
  virtual ~TApplicationHooks() = default;
  // Native handle of the main window, or null when there is none.
  virtual void* MainWindowHandle() { return nullptr; }
  // Native handle of the application's own (hidden) window, or null.
  virtual void* ApplicationHandle() { return nullptr; }
  virtual std::string Title() { return {}; }
  // Processes pending window messages once.
  virtual void ProcessMessages() {}
  // The default error display: shows one exception to the user. EAbort is never passed here.
  virtual void ShowException(const std::exception& e);
  // Shows an exception in the library's error dialog (records and paging), with a headline.
  virtual void ShowErrorDialog(const std::exception& e, const std::string& headline);
};

TApplicationHooks& Application();
// Installs the application's hooks (not owned; null restores the default).
void SetApplication(TApplicationHooks* hooks);

// Hands the exception being handled to the default error display; EAbort stays silent.
// Call it only inside a catch block.
void HandleException(TComponent* sender = nullptr);

}  // namespace quorvel
