// Assigning access keys to menu captions.
#include "gui/access_keys.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

// The letter a caption marks with "&" ("&&" is a literal ampersand), or a null character.
QChar MarkedLetter(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] == u'&') {
      if (caption[i + 1] != u'&') {
        return caption[i + 1].toUpper();
      }
      // Steps over the second ampersand of a pair; otherwise "A&&B" would read as marking B.
      ++i;
    }
  }
  return {};
}

bool TakesAKey(const QString& caption) { return caption != u"-" && MarkedLetter(caption).isNull(); }

struct TWord {
  qsizetype Start = 0;
  QString Text;
};

std::vector<TWord> Words(const QString& caption) {
  std::vector<TWord> words;
  qsizetype start = 0;
  for (const QString& text : caption.split(u' ')) {
    if (!text.isEmpty()) {
      words.push_back({start, text});
    }
    // Empty pieces from repeated spaces count too, so Start stays an index into the caption
    // itself.
    start += text.size() + 1;
  }
  return words;
}

// The words of the first caption that every caption has.
QStringList SharedWords(const QStringList& captions) {
  // Needs at least one caption, as constFirst() does; whole words are compared, with case.
  QStringList shared;
  for (const QString& word : captions.constFirst().split(u' ', Qt::SkipEmptyParts)) {
    const auto holds = [&word](const QString& caption) {
      return caption.split(u' ', Qt::SkipEmptyParts).contains(word);
    };
    if (std::all_of(captions.cbegin(), captions.cend(), holds)) {
      shared.append(word);
    }
  }
  return shared;
}

// Where the key shows: in the first shared word that holds the letter, so that "Status leeren"
// and "Ausgabe leeren" both underline it in "leeren", else at the letter's first place.
qsizetype KeyPosition(const QString& caption, QChar letter, const QStringList& shared) {
  for (const TWord& word : Words(caption)) {
    const qsizetype at = word.Text.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at >= 0 && shared.contains(word.Text)) {
      return word.Start + at;
    }
  }
  // Not -1 for the caller below, which passes only letters that every open caption holds.
  return caption.indexOf(letter, 0, Qt::CaseInsensitive);
}

}  // namespace

QList<QStringList> WithSharedAccessKeys(const QList<QStringList>& menus) {
  // Marked letters of all menus are gathered before any key is chosen, so an early item cannot
  // take a letter that a later caption marks.
  QSet<QChar> used;
  qsizetype positions = 0;
  for (const QStringList& captions : menus) {
    positions = std::max(positions, captions.size());
    for (const QString& caption : captions) {
      const QChar marked = MarkedLetter(caption);
      if (!marked.isNull()) {
        used.insert(marked);
      }
    }
  }
  QList<QStringList> result = menus;
  for (qsizetype position = 0; position < positions; ++position) {
    QStringList open;
    for (const QStringList& captions : menus) {
      // Shorter menus simply drop out at positions past their end.
      if (position < captions.size() && TakesAKey(captions[position])) {
        open.append(captions[position]);
      }
    }
    if (open.isEmpty()) {
      continue;
    }
    const QStringList shared = SharedWords(open);
    // The order sets the preference. For "Status leeren" and "Ausgabe leeren" this is
    // "leerenStatus leeren": with L free, the captions become "Status &leeren" and "Ausgabe
    // &leeren"; with L used, E is tried next.
    const QString tried = shared.join(QString()) + open.constFirst();
    const auto key = std::find_if(tried.cbegin(), tried.cend(), [&](QChar letter) {
      return letter.isLetter() && !used.contains(letter.toUpper()) &&
             std::all_of(open.cbegin(), open.cend(),
                         [letter](const QString& caption) { return caption.contains(letter, Qt::CaseInsensitive); });
    });
    // No free letter is common to all open captions, so the whole position stays unmarked, even
    // where one caption alone has a free letter.
    if (key == tried.cend()) {
      continue;
    }
    used.insert(key->toUpper());
    for (QStringList& captions : result) {
      // This position of result is still unchanged, so the test picks the same captions that were
      // gathered in open.
      if (position < captions.size() && TakesAKey(captions[position])) {
        captions[position].insert(KeyPosition(captions[position], *key, shared), u'&');
      }
    }
  }
  return result;
}

// With a single menu every word of a caption counts as shared, so its letters are tried in reading
// order.
QStringList WithAccessKeys(const QStringList& captions) { return WithSharedAccessKeys({captions}).constFirst(); }

}  // namespace vantrel
