// The program's pictures from the resources and the maker's mail link.
#include "gui/pictures.h"

#include <array>
#include <string>

#include "core/errors.h"

namespace vantrel {

// Builds icons, logo and mail link from compiled-in resources and the header's constants, afresh
// on each call; nothing is cached here.
QIcon StateIcon(int index) {
  static constexpr std::array<const char*, kStateIconCount> kFiles{
      ":/pictures/state_idle.png",
      ":/pictures/state_receiving.png",
      ":/pictures/state_converting.png",
  };
  // Has to come before the cast to size_t, which would turn -1 into a huge index. With three
  // pictures, 3 is the first index refused at the upper end.
  if (index < 0 || index >= kStateIconCount) {
    throw EListError("Listenindex überschreitet das Maximum (" + std::to_string(index) + ")");
  }
  return QIcon(QString::fromLatin1(kFiles[static_cast<std::size_t>(index)]));
}

QIcon MainIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/pictures/main_icon_16.png"), QSize(16, 16));
  icon.addFile(QStringLiteral(":/pictures/main_icon_32.png"), QSize(32, 32));
  return icon;
}

QPixmap Logo() { return QPixmap(QStringLiteral(":/pictures/logo.png")); }

QUrl MakerMailUrl() { return QUrl(QStringLiteral("mailto:") + kMakerMail); }

}  // namespace vantrel
