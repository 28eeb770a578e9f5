// Keys that type text.
#include "gui/typed_text.h"

#include <QKeyEvent>

namespace vantrel {

bool InsertsText(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty() || text.front().category() == QChar::Other_Control) {
    return false;
  }
  // Only plain Ctrl and Ctrl+Shift are refused; Ctrl+Alt passes, since AltGr characters can arrive
  // with those modifiers.
  return event->modifiers() != Qt::ControlModifier && event->modifiers() != (Qt::ControlModifier | Qt::ShiftModifier);
}

}  // namespace vantrel
