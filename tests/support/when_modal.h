// Modal windows in Qt tests: a modal runs its own event loop, so the test acts from inside it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace vantrel::testing {

// Runs action once a modal window of the kind is open, from inside its own loop.
template <typename TModal>
void WhenModal(const std::function<void(TModal*)>& action) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (auto* modal = qobject_cast<TModal*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      action(modal);
    }
  });
  timer->start();
}

}  // namespace vantrel::testing
