// selvar-datefix: moves date values stored one hundred years too late back by 36525 days.
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "app/Display.h"
#include "app/TMain.h"
#include "app/ToolApplication.h"
#include <quorvel/framework/Text.h>
#include <quorvel/odbc/widgets/ErrorDialogHooks.h>

using namespace quorvel;
using namespace selvar;

namespace {
// Unattended, standard error carries the run's own lines only: Qt's notes about the
// platform (a missing runtime folder and the like) are dropped; its errors still show.
void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  bool automatic = false;
  for (int i = 1; i < argc; ++i) {
    arguments.emplace_back(argv[i]);
    if (UpperCase(argv[i]) == "/A") automatic = true;
  }
  // Runs that need nobody at a screen.
  const bool windowless = automatic;
  if (!PrepareDisplay(windowless)) return 1;
  if (automatic) qInstallMessageHandler(QuietQtNotes);

  const std::unique_ptr<QApplication> application = StartApplication(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Selvar datefix"));
  TToolApplication hooks(automatic && TToolApplication::Headless());
  InstallErrorDialog();

  int status = 0;
  bool valuesLeft = false;
  {
    TMain window(arguments);
    hooks.SetMainWindow(&window);
    window.Start();
    // Unattended, a failed start-up ends the program: nobody is there to close the window.
    if (!(hooks.Unattended() && hooks.ErrorCount() > 0)) {
      window.show();
      status = QApplication::exec();
    }
    valuesLeft = window.LeftValuesBehind();
    hooks.SetMainWindow(nullptr);
  }
  UninstallErrorDialog();
  // With /A: 1 when an error stopped the run, 2 when it finished leaving values inside the
  // range, 0 otherwise.
  if (automatic) status = hooks.ErrorCount() > 0 ? 1 : valuesLeft ? 2 : 0;
  return status;
}
