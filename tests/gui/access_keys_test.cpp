// Access keys shared by menus that hold the same kinds of items: where the key goes, and the
// cases where a letter cannot be shared.
#include <QtTest>

#include "gui/access_keys.h"

namespace vantrel {

class TAccessKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void sharedKeys_data() {
    QTest::addColumn<QList<QStringList>>("menus");
    QTest::addColumn<QList<QStringList>>("shown");
    QTest::newRow("the shared word first, marked there")
        << QList<QStringList>{{"Status speichern"}, {"Ausgabe speichern"}}
        << QList<QStringList>{{"Status &speichern"}, {"Ausgabe &speichern"}};
    QTest::newRow("a marked letter is taken in every menu")
        << QList<QStringList>{{"&Leeren", "Liste"}, {"Kopieren", "Liste"}}
        << QList<QStringList>{{"&Leeren", "L&iste"}, {"&Kopieren", "L&iste"}};
    QTest::newRow("no letter in common: no key rather than two meanings")
        << QList<QStringList>{{"ab", "x"}, {"cd", "x"}} << QList<QStringList>{{"ab", "&x"}, {"cd", "&x"}};
    QTest::newRow("separators and a shorter menu") << QList<QStringList>{{"Eins", "-", "Zwei"}, {"Eins"}}
                                                   << QList<QStringList>{{"&Eins", "-", "&Zwei"}, {"&Eins"}};
  }

  void sharedKeys() {
    QFETCH(QList<QStringList>, menus);
    QFETCH(QList<QStringList>, shown);
    QCOMPARE(WithSharedAccessKeys(menus), shown);
  }
};

}  // namespace vantrel

QTEST_MAIN(vantrel::TAccessKeysTest)
#include "access_keys_test.moc"
