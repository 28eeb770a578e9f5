// The link label's accessible interface.
#include "gui/hyper_link_label_accessible.h"

#include <QAccessibleWidget>
#include <QKeySequence>

#include "gui/accessible_factory.h"
#include "gui/hyper_link_label.h"

namespace vantrel {

namespace {

// Presents a THyperLinkLabel to assistive technology in the Link role and leaves whatever it does
// not answer itself to QAccessibleWidget. Its press action ends in the label's own Activate(), the
// call a click or key also makes. InstallHyperLinkLabelAccessible() ties this class to the label
// type through the accessible factory.
class THyperLinkLabelAccessible : public QAccessibleWidget {
 public:
  explicit THyperLinkLabelAccessible(THyperLinkLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

  QString text(QAccessible::Text type) const override {
    // A name set with setAccessibleName() wins; the shown text stands in only while that name is
    // empty.
    if (type == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return Label()->text();
    }
    return QAccessibleWidget::text(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.linked = true;
    return state;
  }

  // Pressing comes first: screen readers offer the first action as the default one.
  QStringList actionNames() const override { return QStringList(pressAction()) << QAccessibleWidget::actionNames(); }

  void doAction(const QString& name) override {
    if (name == pressAction()) {
      Label()->Activate();
    } else {
      QAccessibleWidget::doAction(name);
    }
  }

  QStringList keyBindingsForAction(const QString& name) const override {
    if (name == pressAction()) {
      return {QKeySequence(Qt::Key_Return).toString(), QKeySequence(Qt::Key_Space).toString()};
    }
    return QAccessibleWidget::keyBindingsForAction(name);
  }

 private:
  // The cast holds because the constructor takes nothing but a THyperLinkLabel.
  THyperLinkLabel* Label() const { return static_cast<THyperLinkLabel*>(widget()); }
};

}  // namespace

void InstallHyperLinkLabelAccessible() { InstallAccessibleFactory<THyperLinkLabel, THyperLinkLabelAccessible>(); }

}  // namespace vantrel
