// selvar-datefix: moves date values stored one hundred years too late back by 36525 days.
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/CorrectionRun.h"
#include "app/Display.h"
#include "app/InterruptSignals.h"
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
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // The command line is checked before anything else happens.
  TCommandLine line;
  try {
    line = ParseCommandLine(arguments);
  } catch (const ECommandLine& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (line.Help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (line.Version) {
    std::fputs(VersionText().c_str(), stdout);
    return 0;
  }
  const bool automatic = line.AutoRun;
  // Runs that need nobody at a screen.
  const bool windowless = automatic;
  if (!PrepareDisplay(windowless)) return 1;
  // Unattended, SIGINT and SIGTERM stop the run and keep its report (before any thread starts).
  std::unique_ptr<TInterruptSignals> interrupts;
  if (automatic) interrupts = std::make_unique<TInterruptSignals>();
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
    if (interrupts) interrupts->SetHandler([&window](int signal) { window.Run().Interrupt(signal); });
    window.Start();
    // Unattended, a failed start-up ends the program: nobody is there to close the window.
    if (!(hooks.Unattended() && hooks.ErrorCount() > 0)) {
      window.show();
      status = QApplication::exec();
    }
    valuesLeft = window.LeftValuesBehind();
    if (interrupts) interrupts->SetHandler(nullptr);
    hooks.SetMainWindow(nullptr);
  }
  UninstallErrorDialog();
  // With /A: 1 when an error stopped the run, 2 when it finished leaving values inside the
  // range, 0 otherwise.
  if (automatic) status = hooks.ErrorCount() > 0 ? 1 : valuesLeft ? 2 : 0;
  // Interrupted: 130 for SIGINT, 143 for SIGTERM.
  if (interrupts && interrupts->Signal()) status = 128 + interrupts->Signal();
  return status;
}
