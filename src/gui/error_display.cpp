// The default error display of the desktop shell.
#include "gui/error_display.h"

#include <QApplication>
#include <QMessageBox>

namespace vantrel {

QString ErrorBoxText(const std::exception& error) {
  QString text = QString::fromUtf8(error.what());
  if (!text.endsWith(u'.')) {
    text += u'.';
  }
  return text;
}

void ShowException(const std::exception& error) {
  QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), ErrorBoxText(error), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setObjectName("ErrorBox");
  box.exec();
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

}  // namespace vantrel
