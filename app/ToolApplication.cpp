#include "app/ToolApplication.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <cstdio>

namespace selvar {

std::string ErrorDisplayText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

TToolApplication::TToolApplication(bool unattended) : unattended_(unattended) {
  SetApplication(this);
}

TToolApplication::~TToolApplication() { SetApplication(nullptr); }

bool TToolApplication::Headless() {
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

void* TToolApplication::MainWindowHandle() {
  // Connections of companies corrected at once open on threads of their own, which may not
  // touch the window; nothing prompts there anyway.
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return nullptr;
  return mainWindow_ ? reinterpret_cast<void*>(mainWindow_->winId()) : nullptr;
}

std::string TToolApplication::Title() {
  return QApplication::applicationDisplayName().toStdString();
}

void TToolApplication::ProcessMessages() { QCoreApplication::processEvents(); }

void TToolApplication::ShowException(const std::exception& e) {
  ++errorCount_;
  const std::string text = ErrorDisplayText(e.what());
  std::fprintf(stderr, "%s: %s\n", Title().c_str(), text.c_str());
  std::fflush(stderr);
  const QString caption = QString::fromStdString(Title());
  const QString message = QString::fromUtf8(text.c_str());
  if (MessageBox) {
    MessageBox(caption, message);
  } else if (Headless()) {
    // Nobody can answer a box here: an unattended run ends with status 1.
    if (unattended_) QCoreApplication::exit(1);
  } else {
    QMessageBox box(QMessageBox::Critical, caption, message, QMessageBox::Ok, mainWindow_);
    box.exec();
  }
}

void TToolApplication::ShowErrorDialog(const std::exception& e, const std::string& headline) {
  // Reached only where the library's dialog cannot be shown: both lines go to the log stream.
  std::fprintf(stderr, "%s\n%s\n", headline.c_str(), e.what());
}

}  // namespace selvar
