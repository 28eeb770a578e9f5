// Window fonts.
#include "gui/fonts.h"

#include <QStringList>

namespace vantrel {

QFont WindowFont() {
  QFont font("MS Sans Serif", 8);
  // Steers Qt's font matching towards a sans serif face when the named family is missing.
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont CourierNewFont(int points) {
  QFont font("Courier New", points);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

void SubstituteFonts() {
  // Qt tries the substitutes in the order listed.
  QFont::insertSubstitutions("MS Sans Serif", QStringList{"Liberation Sans", "Arial", "Nimbus Sans"});
}

}  // namespace vantrel
