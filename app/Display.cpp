/*
 * Decides before Qt starts whether there is a display, sending windowless runs to the offscreen
 * platform. While QApplication is being built, a message handler turns a fatal Qt message into one
 * line on standard error and exit status 1.
 */
#include "app/Display.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace selvar {

namespace {
const char* const kDisplayVariables[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};

QtMessageHandler previousHandler = nullptr;

// Qt aborts once a fatal message's handler returns, so this handler ends the process itself with
// _Exit. Before that, it names the display variables that were set.
void ExitWhenNoPlatformStarts(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    previousHandler(type, context, message);
    return;
  }
  std::string settings;
  for (const char* name : kDisplayVariables)
    if (!qEnvironmentVariableIsEmpty(name))
      settings += (settings.empty() ? "" : ", ") + std::string(name) + "=" + qgetenv(name).constData();
  std::fprintf(stderr,
               "selvar-datefix: no display can be opened (%s); /A runs without one when none of "
               "QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY is set.\n",
               settings.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}
}  // namespace

bool PrepareDisplay(bool windowless) {
  for (const char* name : kDisplayVariables)
    if (!qEnvironmentVariableIsEmpty(name)) return true;
  if (windowless) return qputenv("QT_QPA_PLATFORM", "offscreen");
  std::fprintf(stderr, "selvar-datefix: the window needs a display (DISPLAY is not set); /A runs without one.\n");
  return false;
}

std::unique_ptr<QApplication> StartApplication(int& argc, char** argv) {
  // The handler is installed only around the constructor, where a platform that cannot start is
  // reported, and the earlier handler is put back afterwards.
  previousHandler = qInstallMessageHandler(ExitWhenNoPlatformStarts);
  auto application = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previousHandler);
  return application;
}

}  // namespace selvar
