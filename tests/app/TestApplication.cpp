// The Qt application of the tool's tests, apart from the rest of ToolTestSupport, which
// builds without Qt.
#include <QApplication>

#include "tests/app/ToolTestSupport.h"

namespace selvar {

namespace tooltest {

void EnsureApplication() {
  if (QApplication::instance()) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "selvar-datefix-tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  QApplication::setApplicationDisplayName("Selvar datefix");
}

}  // namespace tooltest

}  // namespace selvar
