// selvar-datefix: moves date values stored one hundred years too late back by 36525 days.
#include <QApplication>
#include <string>
#include <vector>

#include "app/TMain.h"
#include "app/ToolApplication.h"
#include <quorvel/framework/Text.h>
#include <quorvel/odbc/widgets/ErrorDialogHooks.h>

using namespace quorvel;
using namespace selvar;

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Selvar datefix"));

  std::vector<std::string> arguments;
  bool automatic = false;
  for (int i = 1; i < argc; ++i) {
    arguments.emplace_back(argv[i]);
    if (UpperCase(argv[i]) == "/A") automatic = true;
  }
  TToolApplication hooks(automatic && TToolApplication::Headless());
  InstallErrorDialog();

  int status = 0;
  {
    TMain window(arguments);
    hooks.SetMainWindow(&window);
    window.Start();
    // Unattended, a failed start-up ends the program: nobody is there to close the window.
    if (!(hooks.Unattended() && hooks.ErrorCount() > 0)) {
      window.show();
      status = QApplication::exec();
    }
    hooks.SetMainWindow(nullptr);
  }
  UninstallErrorDialog();
  if (hooks.Unattended() && hooks.ErrorCount() > 0) status = 1;
  return status;
}
