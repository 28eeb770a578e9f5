// Installing an accessible interface of our own for a widget class.
#pragma once

#include <QAccessible>
#include <QString>

namespace vantrel {

// From the first call on, every TWidget gets a TAccessible made from it. The widget calls this
// in its constructor, before anything can ask for its interface.
template <typename TWidget, typename TAccessible>
void InstallAccessibleFactory() {
  [[maybe_unused]] static const bool installed = [] {
    QAccessible::installFactory([](const QString& class_name, QObject* object) -> QAccessibleInterface* {
      if (class_name != QLatin1StringView(TWidget::staticMetaObject.className())) {
        return nullptr;
      }
      auto* const widget = qobject_cast<TWidget*>(object);
      return widget == nullptr ? nullptr : new TAccessible(widget);
    });
    return true;
  }();
}

}  // namespace vantrel
