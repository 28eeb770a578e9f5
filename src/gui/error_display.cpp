// The default error display of the desktop shell.
#include "gui/error_display.h"

#include <QApplication>
#include <QMessageBox>

namespace vantrel {

QString ErrorBoxText(const std::exception& error) {
  QString text = QString::fromUtf8(error.what());
  // An empty text gets the stop too and shows as "."; "Disk full!" becomes "Disk full!.".
  if (!text.endsWith(u'.')) {
    text += u'.';
  }
  return text;
}

void ShowException(const std::exception& error) { ShowErrorBox(ErrorBoxText(error)); }

void ShowErrorBox(const QString& text, QWidget* window) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                  window != nullptr ? window : QApplication::activeWindow());
  box.setObjectName("ErrorBox");
  // Runs a nested event loop, so the caller goes on only once the box is closed.
  box.exec();
}

void RunHandler(const std::function<void()>& handler) {
  // An exception not derived from std::exception passes through to the caller.
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

}  // namespace vantrel
