// Assigning access keys to menu captions.
#include "gui/access_keys.h"

#include <QSet>

namespace vantrel {

namespace {

// The letter a caption marks with "&" ("&&" is a literal ampersand), or a null character.
QChar MarkedLetter(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] == u'&') {
      if (caption[i + 1] != u'&') {
        return caption[i + 1].toUpper();
      }
      ++i;
    }
  }
  return {};
}

}  // namespace

QStringList WithAccessKeys(const QStringList& captions) {
  QSet<QChar> used;
  for (const QString& caption : captions) {
    const QChar marked = MarkedLetter(caption);
    if (!marked.isNull()) {
      used.insert(marked);
    }
  }
  QStringList result;
  for (const QString& caption : captions) {
    QString shown = caption;
    if (caption != u"-" && MarkedLetter(caption).isNull()) {
      for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar letter = caption[i].toUpper();
        if (caption[i].isLetter() && !used.contains(letter)) {
          used.insert(letter);
          shown.insert(i, u'&');
          break;
        }
      }
    }
    result.append(shown);
  }
  return result;
}

}  // namespace vantrel
