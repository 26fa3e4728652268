#pragma once
// Where the tool's Qt application finds a display, and what happens without one.
#include <memory>

class QApplication;

namespace selvar {

// Chooses Qt's platform before the application object exists. Without a display (none of
// QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY set) a windowless run goes to Qt's offscreen
// platform; the window cannot open, which is said in one line on standard error: then false.
bool PrepareDisplay(bool windowless);

// The application object. Where no platform starts (a display that does not answer) Qt would
// abort: the program ends instead with one line on standard error and status 1.
std::unique_ptr<QApplication> StartApplication(int& argc, char** argv);

}  // namespace selvar
