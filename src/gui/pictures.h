// What both windows show of the program itself: its pictures, compiled in as resources, and
// the maker's notice with the mail link.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QUrl>

namespace vantrel {

inline constexpr int kStateIconCount = 3;

// The printer on the network line, 16 x 16: 0 idle (clear background), 1 receiving a job
// (green), 2 converter starting (red). Raises EListError for any other index.
QIcon StateIcon(int index);

// The program's own icon, 16 x 16 and 32 x 32.
QIcon MainIcon();

// 127 x 57, shown at its own size.
QPixmap Logo();
// What screen readers call the logo.
inline const QString kLogoName = QStringLiteral("Vantrel-Logo");

inline const QString kMakerNotice = QStringLiteral("© 2026 Vantrel-Team");
inline const QString kMakerMail = QStringLiteral("vantrel@example.org");
// The link label's text: it has to fit 246 pixels in bold 9 pt, whichever sans face stands in.
inline const QString kMakerLinkText = kMakerMail;

// mailto: with the maker's address.
QUrl MakerMailUrl();

}  // namespace vantrel
