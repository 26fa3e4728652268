/*
 * Wraps the application hooks in force so that ODBC errors open TOEErrorDialog. The file-level
 * pointer owns the current wrapper. Install puts the wrapper in front of Application(), and
 * Uninstall puts the inner hooks back. ModalDialogsPossible decides whether the dialog is shown or
 * the call is passed on to the inner hooks.
 */
#include <quorvel/odbc/widgets/ErrorDialogHooks.h>

#include <QApplication>
#include <memory>

#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/widgets/TOEErrorDialog.h>

namespace quorvel {

namespace {
std::unique_ptr<TErrorDialogHooks> installed;
}

bool ModalDialogsPossible() {
  // A QCoreApplication without widgets cannot show a dialog.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

void TErrorDialogHooks::ShowErrorDialog(const std::exception& e, const std::string& headline) {
  const auto* odbc = dynamic_cast<const EODBC*>(&e);
  // AlwaysShow still needs a QApplication; it only bypasses the platform-name test.
  const bool canShow = AlwaysShow ? qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
                                  : ModalDialogsPossible();
  if (odbc && canShow)
    ShowOEErrorDialog(*odbc, headline);
  else
    inner_->ShowErrorDialog(e, headline);
}

TErrorDialogHooks& InstallErrorDialog() {
  if (installed && &Application() == installed.get()) return *installed;
  auto hooks = std::make_unique<TErrorDialogHooks>(Application());
  SetApplication(hooks.get());
  // Assigning here destroys any earlier wrapper.
  installed = std::move(hooks);  // a previous wrapper is no longer in force
  return *installed;
}

void UninstallErrorDialog() {
  // The wrapper object stays owned by installed, and a later install replaces it.
  if (installed && &Application() == installed.get()) SetApplication(&installed->Inner());
}

}  // namespace quorvel
