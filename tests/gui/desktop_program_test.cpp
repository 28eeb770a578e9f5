// The desktop program from its start, without a display and without a tray: an error at start
// is shown in front of the main window once the program runs, the switches that were valid
// still apply, and afterwards Beenden and closing the window each end the program.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <string>
#include <vector>

#include "app/desktop_program.h"
#include "gui/frm_server.h"
#include "gui/line_view.h"

namespace vantrel {
namespace {

// What the program showed of its start-up error.
struct TStartSeen {
  bool BoxShown = false;
  bool WindowVisibleBehindBox = false;
  bool BoxInFrontOfWindow = false;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  bool ServerActive = true;
  bool NothingListeningLogged = false;
  bool ListeningLogged = false;
};

bool StatusHas(const TfrmServer& form, const std::string& line) {
  for (int i = 0; i < form.MMStatus->LineCount(); ++i) {
    if (form.MMStatus->Line(i) == line) {
      return true;
    }
  }
  return false;
}

}  // namespace

class TDesktopProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void startUpErrorIsSeenAndTheProgramStillEnds_data() {
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<bool>("closeWindow");
    QTest::addColumn<QString>("text");
    // A bad port leaves the server off; a bad count or time limit leaves the rest in effect.
    QTest::addColumn<bool>("serverOn");
    const QString bad_port = QString::fromUtf8("'abc' ist kein gültiger Integerwert.");
    QTest::newRow("into the tray, Beenden") << QStringList{"/P:abc"} << false << bad_port << false;
    QTest::newRow("into the tray, window closed") << QStringList{"/P:abc"} << true << bad_port << false;
    QTest::newRow("/V, Beenden") << QStringList{"/V", "/P:abc"} << false << bad_port << false;
    QTest::newRow("/V, window closed") << QStringList{"/P:abc", "/V"} << true << bad_port << false;
    QTest::newRow("/K:0") << QStringList{"/K:0", "/P:0"} << false
                          << QString::fromUtf8("'0' ist kein gültiger Wert für /K:.") << true;
    QTest::newRow("/Z:-5, /V") << QStringList{"/P:0", "/Z:-5", "/V"} << true
                               << QString::fromUtf8("'-5' ist kein gültiger Wert für /Z:.") << true;
  }

  void startUpErrorIsSeenAndTheProgramStillEnds() {
    QFETCH(QStringList, switches);
    QFETCH(bool, closeWindow);
    QFETCH(QString, text);
    QFETCH(bool, serverOn);
    std::vector<std::string> texts{"vantrel", "/I:127.0.0.1", "/R:true", "/T:" + QDir::tempPath().toStdString()};
    for (const QString& item : switches) {
      texts.push_back(item.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& text : texts) {
      argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(texts.size());

    TStartSeen seen;
    const int status = RunDesktopProgram(argc, argv.data(), [&seen, closeWindow](TfrmServer& form) {
      // Looks from the program's loop for the box, confirms it, then ends the program as the user would.
      auto* watch = new QTimer(&form);
      watch->setInterval(10);
      QObject::connect(watch, &QTimer::timeout, [&seen, &form, watch, closeWindow] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          seen.BoxShown = box->isVisible();
          seen.WindowVisibleBehindBox = form.isVisible();
          seen.BoxInFrontOfWindow = box->parentWidget() == &form;
          seen.Text = box->text();
          seen.Icon = box->icon();
          seen.ServerActive = form.Server().Active();
          seen.NothingListeningLogged =
              StatusHas(form, "Binding  :keine, Vantrel empfängt nichts bis zur nächsten gültigen Angabe");
          seen.ListeningLogged = StatusHas(form, "==================Binding Changed====================");
          box->accept();
        } else if (seen.BoxShown) {
          watch->stop();
          if (closeWindow) {
            form.close();
          } else {
            form.Quit->trigger();
          }
        }
      });
      watch->start();
      // A program that never shows its box, or cannot be ended, ends here with a failure.
      QTimer::singleShot(20000, &form, [] { QApplication::exit(1); });
    });

    QCOMPARE(status, 0);
    QVERIFY(seen.BoxShown);
    QVERIFY(seen.WindowVisibleBehindBox);
    QVERIFY(seen.BoxInFrontOfWindow);
    QCOMPARE(seen.Text, text);
    QCOMPARE(seen.Icon, QMessageBox::Critical);
    QCOMPARE(seen.ServerActive, serverOn);
    QCOMPARE(seen.NothingListeningLogged, !serverOn);
    QCOMPARE(seen.ListeningLogged, serverOn);
  }
};

}  // namespace vantrel

// The program under test makes its own application object, one for each run.
int main(int argc, char* argv[]) {
  vantrel::TDesktopProgramTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "desktop_program_test.moc"
