#pragma once
// Registers the error dialog with the application hooks: ShowErrorDialog then shows
// TOEErrorDialog for an EODBC; everything else goes to the hooks that were in force.
#include <quorvel/framework/Application.h>

namespace quorvel {

class TErrorDialogHooks : public TApplicationHooks {
 public:
  explicit TErrorDialogHooks(TApplicationHooks& inner) : inner_(&inner) {}

  void* MainWindowHandle() override { return inner_->MainWindowHandle(); }
  void* ApplicationHandle() override { return inner_->ApplicationHandle(); }
  std::string Title() override { return inner_->Title(); }
  void ProcessMessages() override { inner_->ProcessMessages(); }
  void ShowException(const std::exception& e) override { inner_->ShowException(e); }
  // An EODBC goes to the dialog where a modal window can be answered; other exceptions,
  // and every one on Qt's offscreen and minimal platforms, to the inner hooks.
  void ShowErrorDialog(const std::exception& e, const std::string& headline) override;

  TApplicationHooks& Inner() const { return *inner_; }
  // Shows the dialog even where nobody can answer it (tests that close it themselves).
  bool AlwaysShow = false;

 private:
  TApplicationHooks* inner_;
};

// Wraps the hooks in force and installs the wrapper; the application calls it after its own
// SetApplication. Calling it again while the wrapper is in force does nothing. Returns the
// wrapper.
TErrorDialogHooks& InstallErrorDialog();
// Puts the wrapped hooks back in force (before they are destroyed); nothing if not installed.
void UninstallErrorDialog();
// True where a modal window can be shown and answered (a Qt application on a real display).
bool ModalDialogsPossible();

}  // namespace quorvel
