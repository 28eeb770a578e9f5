// The line view as its user meets it: stored bytes, its text, a data store shown as it grows,
// long lines that cost only their visible part, selecting by keys and mouse, read-only typing,
// the owner's popup menu, scrolling to the end, drawing the selection and the focus; and as a
// screen reader meets it, through its accessible text and the events it sends.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "gui/data_store.h"
#include "gui/line_view.h"

namespace vantrel {

namespace {

QAccessibleTextInterface* AccessibleText(QWidget* view) {
  QAccessibleInterface* const accessible = QAccessible::queryAccessibleInterface(view);
  return accessible == nullptr ? nullptr : accessible->textInterface();
}

// Qt passes accessibility events on only while a screen reader's bus is connected, which it
// never is offscreen: tests/app/vantrel_a11y.sh runs the tests that need one on a real bus.
bool OnAScreenReadersBus() { return qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"); }
constexpr int kBusTimeoutMs = 30000;

// What a screen reader would be told of one object's text, one line an event, while alive.
class TTextEvents {
 public:
  explicit TTextEvents(QObject* watched) {
    Watched = watched;
    FPrevious = QAccessible::installUpdateHandler(&Record);
  }
  ~TTextEvents() {
    QAccessible::installUpdateHandler(FPrevious);
    Seen.clear();
  }
  QStringList Take() { return std::exchange(Seen, {}); }
  qsizetype Count() const { return Seen.size(); }

 private:
  static void Record(QAccessibleEvent* event) {
    if (event->object() != Watched) {
      return;
    }
    switch (event->type()) {
      case QAccessible::TextInserted: {
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        Seen << QStringLiteral("insert %1 %2").arg(inserted->changePosition()).arg(inserted->textInserted());
        break;
      }
      case QAccessible::TextRemoved: {
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        Seen << QStringLiteral("remove %1 %2").arg(removed->changePosition()).arg(removed->textRemoved());
        break;
      }
      case QAccessible::TextCaretMoved:
        Seen << QStringLiteral("caret %1").arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
        break;
      case QAccessible::TextSelectionChanged: {
        const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        Seen << QStringLiteral("select %1-%2 caret %3")
                    .arg(selection->selectionStart())
                    .arg(selection->selectionEnd())
                    .arg(selection->cursorPosition());
        break;
      }
      default:
        break;
    }
  }

  static inline QObject* Watched = nullptr;
  static inline QStringList Seen;
  QAccessible::UpdateHandler FPrevious = nullptr;
};

}  // namespace

class TLineViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void IsAFocusableViewWithBothScrollBars();
  void TextEndsEveryLineWithCrLf_data();
  void TextEndsEveryLineWithCrLf();
  void KeepsEveryLineByteForByte();
  void ShowsAStoreAsItGrows();
  void ShowsTheTextAsItWasWritten_data();
  void ShowsTheTextAsItWasWritten();
  void LongLinesCostOnlyTheirVisiblePart();
  void SelectAllAndCopyTakeTheWholeText();
  void ALargeCopyIsPastedWhileTheGuiThreadWaits();
  void KeysMoveAndSelect_data();
  void KeysMoveAndSelect();
  void MouseSelects_data();
  void MouseSelects();
  void TypingChangesNothing();
  void AppendGivesUpTheSelectionAndShowsTheEnd();
  void ClearEmptiesTheView();
  void HorizontalRangeReachesTheEndOfTheLongestLine_data();
  void HorizontalRangeReachesTheEndOfTheLongestLine();
  void SelectionIsDrawnInTheHighlightColour();
  void ContextMenuShowsTheOwnersMenu_data();
  void ContextMenuShowsTheOwnersMenu();
  void FocusIsFramedInTheHighlightColour();

  void IsReadOnlyTextNamedByItsLabel();
  void MadeWhileAScreenReaderListens();
  void AccessibleTextIsTheDecodedText();
  void TextAroundAnOffset_data();
  void TextAroundAnOffset();
  void CaretAndSelectionByOffsets();
  void PointsAndCharactersMeet();
  void ScreenReadersHearOfEveryChange();

 private:
  void Append(const QStringList& lines);
  // The middle of a row; at its start, or far right of any short line's end.
  QPoint RowPoint(int row, bool at_end) const;

  std::unique_ptr<TLineView> FView;
};

void TLineViewTest::init() {
  FView = std::make_unique<TLineView>();
  FView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FView->resize(320, 200);
  FView->show();
  QVERIFY(QTest::qWaitForWindowExposed(FView.get()));
}

void TLineViewTest::cleanup() { FView.reset(); }

void TLineViewTest::Append(const QStringList& lines) {
  for (const QString& line : lines) {
    FView->AppendLine(line.toStdString());
  }
  QCoreApplication::processEvents();
}

QPoint TLineViewTest::RowPoint(int row, bool at_end) const {
  const int height = QFontMetrics(FView->font()).lineSpacing();
  return {at_end ? FView->viewport()->width() - 5 : 1, row * height + height / 2};
}

void TLineViewTest::IsAFocusableViewWithBothScrollBars() {
  QCOMPARE(FView->focusPolicy(), Qt::StrongFocus);
  QCOMPARE(FView->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(FView->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void TLineViewTest::TextEndsEveryLineWithCrLf_data() {
  QTest::addColumn<std::vector<std::string>>("lines");
  QTest::addColumn<std::string>("text");
  QTest::newRow("empty view") << std::vector<std::string>{} << std::string();
  QTest::newRow("one line") << std::vector<std::string>{"abc"} << std::string("abc\r\n");
  QTest::newRow("empty lines") << std::vector<std::string>{"", ""} << std::string("\r\n\r\n");
  QTest::newRow("raw bytes") << std::vector<std::string>{std::string("a\0b", 3), "\xff\xfe", "\r"}
                             << std::string("a\0b\r\n\xff\xfe\r\n\r\r\n", 12);
}

void TLineViewTest::TextEndsEveryLineWithCrLf() {
  QFETCH(std::vector<std::string>, lines);
  QFETCH(std::string, text);
  for (const std::string& line : lines) {
    FView->AppendLine(line);
  }
  QCOMPARE(FView->LineCount(), static_cast<int>(lines.size()));
  QCOMPARE(FView->Text(), text);
}

void TLineViewTest::KeepsEveryLineByteForByte() {
  // Sizes from empty to larger than a storage block, so that lines fall at and around the
  // blocks' ends.
  std::vector<std::string> lines;
  std::string text;
  for (int index = 0; index < 60; ++index) {
    const std::size_t size = index == 30 ? std::size_t{5} << 20 : static_cast<std::size_t>(index * 7919 % 600000);
    std::string line(size, static_cast<char>('A' + index % 26));
    if (!line.empty()) {
      line.front() = '\0';
      line.back() = '\xff';
    }
    FView->AppendLine(line);
    text += line + "\r\n";
    lines.push_back(std::move(line));
  }
  QCOMPARE(FView->LineCount(), static_cast<int>(lines.size()));
  for (int index = 0; index < FView->LineCount(); ++index) {
    QVERIFY2(FView->Line(index) == lines[static_cast<std::size_t>(index)], qPrintable(QString::number(index)));
  }
  QVERIFY(FView->Text() == text);
}

// A line that arrives in pieces grows in place; bytes are Windows-1252 characters; a copy of
// a store's lines is read from it when it is pasted.
void TLineViewTest::ShowsAStoreAsItGrows() {
  auto store = std::make_shared<TDataStore>();
  store->Append("a\r\nre");
  FView->ShowStore(store);
  QCoreApplication::processEvents();
  QCOMPARE(FView->LineCount(), 2);
  QCOMPARE(FView->LineText(1), QStringLiteral("re"));

  store->Append("st\n\x80\xe9");
  FView->StoreGrew();
  QCoreApplication::processEvents();
  QCOMPARE(FView->LineCount(), 3);
  QCOMPARE(FView->Text(), std::string("a\r\nrest\r\n\x80\xe9\r\n"));
  QCOMPARE(FView->LineText(2), QStringLiteral("\u20ac\u00e9"));
  QCOMPARE(FView->CaretOffset(), FView->CharacterCount());

  QTest::keyClick(FView.get(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(FView.get(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a\r\nrest\r\n\u20ac\u00e9\r\n"));

  FView->AppendLine("own line");
  QVERIFY(FView->Store() == nullptr);
  QCOMPARE(FView->Text(), std::string("own line\r\n"));
}

// A 1 MiB line and a 16 MiB line without a line end: painting, the caret's moves to the end of
// the long line and back, and screen readers' queries read and lay out about a screenful, not
// the lines; the save and the screen readers' count still take every byte.
void TLineViewTest::ShowsTheTextAsItWasWritten_data() {
  QTest::addColumn<QByteArrayList>("blocks");  // as a job's reads bring them
  QTest::addColumn<QString>("text");
  const auto text = [](const char16_t* characters) { return QString::fromUtf16(characters); };
  QTest::newRow("UTF-8") << QByteArrayList{"Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen \xE2\x80\x93 5 \xE2\x82\xAC\n"}
                         << text(u"Grüße aus München – 5 €\r\n");
  QTest::newRow("beyond 16 bits") << QByteArrayList{"\xF0\x9F\x96\xA8 ok"} << text(u"\U0001F5A8 ok\r\n");
  QTest::newRow("Latin-1") << QByteArrayList{"Gr\xFC\xDF" "e \xA9\n"} << text(u"Grüße ©\r\n");
  QTest::newRow("Windows-1252") << QByteArrayList{"\x80 \x93zitiert\x94 \x81\n"} << text(u"€ “zitiert” \u0081\r\n");
  QTest::newRow("split between reads") << QByteArrayList{"M\xC3", "\xBCnchen \xE2", "\x82", "\xAC \xF0\x9F\x96",
                                                         "\xA8\n"}
                                       << text(u"München € \U0001F5A8\r\n");
  QTest::newRow("invalid sequences") << QByteArrayList{"\xE2\x82x \xC0\xAF \xED\xA0\x80 \xF5\n\xC3"}
                                     << text(u"â\u201Ax À¯ í\u00A0€ õ\r\nÃ\r\n");
  QTest::newRow("CR LF and a lone CR") << QByteArrayList{"\xC3\xA4\r\n\xC3\xB6\r\xC3\xBC\n"} << text(u"ä\r\nö\rü\r\n");
  QByteArray long_line;
  QString long_text;
  for (int piece = 0; piece < 40000; ++piece) {
    long_line += piece % 3 == 0 ? "ab\xC3\xA4\xE2\x82\xAC" : piece % 3 == 1 ? "\xF0\x9F\x96\xA8-" : "\xFFz";
    long_text += piece % 3 == 0 ? text(u"abä€") : piece % 3 == 1 ? text(u"\U0001F5A8-") : text(u"ÿz");
  }
  QTest::newRow("a long line") << QByteArrayList{long_line.left(100000), long_line.mid(100000)} << long_text + "\r\n";
}

// The view, a part of its text, its copy and its accessible text show the same characters;
// a save writes the bytes as they came.
void TLineViewTest::ShowsTheTextAsItWasWritten() {
  QFETCH(QByteArrayList, blocks);
  QFETCH(QString, text);
  auto store = std::make_shared<TDataStore>();
  FView->ShowStore(store);
  std::string bytes;
  for (const QByteArray& block : blocks) {
    QVERIFY(store->Append(block.toStdString()));
    FView->StoreGrew();
    bytes += block.toStdString();
  }
  QCoreApplication::processEvents();
  QStringList lines = text.split(QStringLiteral("\r\n"));
  lines.removeLast();
  QCOMPARE(FView->LineCount(), lines.size());
  for (int line = 0; line < lines.size(); ++line) {
    QCOMPARE(FView->LineText(line), lines[line]);
  }
  QAccessibleTextInterface* const accessible = AccessibleText(FView.get());
  QCOMPARE(qsizetype{accessible->characterCount()}, text.size());
  QCOMPARE(accessible->text(0, accessible->characterCount()), text);
  for (qsizetype at = 0; at < text.size(); at += 7919) {
    QCOMPARE(FView->TextBetween(at, at + 40), text.mid(at, 40));
  }
  FView->SelectAll();
  FView->CopySelection();
  QCOMPARE(QApplication::clipboard()->text(), text);

  std::string saved;
  for (const char byte : bytes) {
    saved += byte == '\n' && (saved.empty() || saved.back() != '\r') ? "\r\n" : std::string(1, byte);
  }
  QCOMPARE(FView->Text(), saved + (bytes.back() == '\n' ? "" : "\r\n"));

  // The status view's lines in memory decode alike.
  TLineView status;
  for (QByteArray line : QByteArray::fromStdString(bytes).split('\n')) {
    if (line.endsWith('\r')) {
      line.chop(1);
    }
    if (!line.isEmpty()) {
      status.AppendLine(line.toStdString());
    }
  }
  QCOMPARE(status.TextBetween(0, status.CharacterCount()), text);
}

void TLineViewTest::LongLinesCostOnlyTheirVisiblePart() {
  const std::string megabyte(std::size_t{1} << 20, 'm');
  const std::string huge = std::string(std::size_t{16} << 20, 'h') + "end";
  auto store = std::make_shared<TDataStore>();
  const std::string bytes = "short\n" + megabyte + "\n" + huge;
  // In pieces, as connections hand them over.
  for (std::size_t at = 0; at < bytes.size(); at += std::size_t{512} << 10) {
    QVERIFY(store->Append(std::string_view(bytes).substr(at, std::size_t{512} << 10)));
  }
  FView->ShowStore(store);
  FView->setFocus();
  QCoreApplication::processEvents();
  const std::uint64_t read_before = store->BytesRead();
  const qint64 laid_out_before = FView->LaidOutCharacters();

  FView->grab();
  QTest::keyClick(FView.get(), Qt::Key_Up);
  QTest::keyClick(FView.get(), Qt::Key_End);
  FView->grab();
  const qsizetype end = FView->LineOffset(2) + static_cast<qsizetype>(huge.size());
  QCOMPARE(FView->CaretOffset(), end);
  QVERIFY(FView->viewport()->rect().contains(FView->CharacterRect(end - 1).center()));
  QAccessibleTextInterface* const text = AccessibleText(FView.get());
  int start = 0;
  int stop = 0;
  QCOMPARE(text->textAtOffset(static_cast<int>(end - 2), QAccessible::CharBoundary, &start, &stop),
           QStringLiteral("n"));
  QTest::keyClick(FView.get(), Qt::Key_Up);
  QTest::keyClick(FView.get(), Qt::Key_Home);
  FView->grab();
  QCOMPARE(FView->CaretOffset(), FView->LineOffset(1));

  QVERIFY2(store->BytesRead() - read_before < (std::uint64_t{1} << 20),
           qPrintable(QString::number(store->BytesRead())));
  QVERIFY2(FView->LaidOutCharacters() - laid_out_before < 20000,
           qPrintable(QString::number(FView->LaidOutCharacters())));

  const std::string text_expected = "short\r\n" + megabyte + "\r\n" + huge + "\r\n";
  QCOMPARE(qsizetype{text->characterCount()}, static_cast<qsizetype>(text_expected.size()));
  QVERIFY(FView->Text() == text_expected);
}

void TLineViewTest::SelectAllAndCopyTakeTheWholeText() {
  Append({"first", "", "second"});
  FView->AppendLine("a\xff b");
  QCOMPARE(FView->HasSelection(), false);

  QTest::keyClick(FView.get(), Qt::Key_A, Qt::ControlModifier);
  QVERIFY(FView->HasSelection());
  // A byte that is no UTF-8 shows as itself in Windows-1252.
  const QString whole = QStringLiteral("first\r\n\r\nsecond\r\na\u00FF b\r\n");
  QCOMPARE(FView->SelectedText(), whole);
  QTest::keyClick(FView.get(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), whole);

  FView->SelectAll();
  QCOMPARE(FView->SelectedText(), whole);
}

// A large copy of a store is served to a paste by a thread of its own: the paste here reads it
// whole while the GUI thread waits for the pasting program and turns no event loop. It gets
// the view's characters in UTF-8, a UTF-16 pair that straddles the end of the first piece
// made, a byte that is no UTF-8 and a last line without line end among them. A copy made later
// through Qt's clipboard takes the selection over. Needs an X display:
// tests/app/vantrel_paste.sh runs it under Xvfb.
void TLineViewTest::ALargeCopyIsPastedWhileTheGuiThreadWaits() {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    QSKIP("needs an X display (tests/app/vantrel_paste.sh)");
  }
  // A paste of a few MB; under load it may take seconds.
  constexpr int kPasteBoundMs = 60000;
  const auto paste = [](const QStringList& target, bool turn_the_loop) {
    QProcess xclip;
    xclip.start("xclip", QStringList{"-selection", "clipboard", "-o", "-t"} + target);
    if (!xclip.waitForStarted(kPasteBoundMs)) {
      return QByteArray("xclip did not start: ") + xclip.errorString().toUtf8();
    }
    const bool ended = turn_the_loop
                           ? QTest::qWaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, kPasteBoundMs)
                           : xclip.waitForFinished(kPasteBoundMs);
    if (!ended) {
      return QByteArray("xclip did not end within the bound: ") + xclip.readAllStandardError();
    }
    if (xclip.exitCode() != 0) {
      return QByteArray("xclip did not end well: ") + xclip.readAllStandardError();
    }
    return xclip.readAllStandardOutput();
  };

  // 1025 lines of 1023 characters each, CR LF counted: the first piece of 2^20 units ends
  // within the pair after them.
  std::string job;
  for (int line = 0; line < 1025; ++line) {
    job += std::string(1021, 'a') + "\n";
  }
  for (int line = 0; line < 40000; ++line) {
    job +=
        "\xf0\x9f\x96\xa8 Gr\xc3\xbc\xc3\x9f"
        "e \xe2\x80\x93 5 \xe2\x82\xac caf\xe9 \x80\xff\r\n";
  }
  job += "ohne Zeilenende \xf0\x9f\x96\xa8";
  auto store = std::make_shared<TDataStore>();
  store->Append(job);
  FView->ShowStore(store);
  QCoreApplication::processEvents();
  FView->SelectAll();
  const QByteArray expected = FView->SelectedText().toUtf8();
  QCOMPARE(FView->SelectedText().mid((qsizetype{1} << 20) - 1, 2), QString::fromUtf8("\xf0\x9f\x96\xa8"));
  QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);
  QCOMPARE(FView->CopySelection(), false);

  const QByteArray got = paste({"UTF8_STRING"}, false);
  QVERIFY2(got == expected, qPrintable(QStringLiteral("%1 bytes pasted, %2 expected; begins: %3")
                                           .arg(got.size())
                                           .arg(expected.size())
                                           .arg(QString::fromUtf8(got.left(200)))));
  QVERIFY(paste({"TARGETS"}, false).split('\n').contains("UTF8_STRING"));

  // Qt claims the selection with the time of the last event it has taken, which is the claim
  // before once it has heard of that.
  QTRY_VERIFY(!changed.isEmpty());
  FView->SelectOffsets(0, 3);
  QCOMPARE(FView->CopySelection(), false);
  QCOMPARE(paste({"UTF8_STRING"}, true), QByteArray("aaa"));
}

void TLineViewTest::KeysMoveAndSelect_data() {
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<QString>("selected");
  const int shift = Qt::ShiftModifier;
  const int control = Qt::ControlModifier;
  QTest::newRow("right within a line") << QList<int>{Qt::Key_Home | control, Qt::Key_Right | shift,
                                                     Qt::Key_Right | shift}
                                       << "xx";
  QTest::newRow("end of the line") << QList<int>{Qt::Key_Home | control, Qt::Key_Right, Qt::Key_End | shift} << "xxxx";
  QTest::newRow("right over the line break")
      << QList<int>{Qt::Key_Home | control, Qt::Key_End, Qt::Key_Right | shift, Qt::Key_Right | shift} << "\r\nx";
  QTest::newRow("left over the line break")
      << QList<int>{Qt::Key_Home | control, Qt::Key_Down, Qt::Key_Left | shift} << "\r\n";
  QTest::newRow("down keeps the column over a short line")
      << QList<int>{Qt::Key_Home | control, Qt::Key_End, Qt::Key_Down, Qt::Key_Down, Qt::Key_Home | shift} << "xxxxx";
  QTest::newRow("up from the end takes the last line break")
      << QList<int>{Qt::Key_End | control, Qt::Key_Up | shift} << "xxxxx\r\n";
  QTest::newRow("to the end of the text")
      << QList<int>{Qt::Key_Home | control, Qt::Key_Down, Qt::Key_End | control | shift} << "xx\r\nxxxxx\r\n";
  QTest::newRow("to the start of the text")
      << QList<int>{Qt::Key_End | control, Qt::Key_Home | control | shift} << "xxxxx\r\nxx\r\nxxxxx\r\n";
  QTest::newRow("page down stops at the end")
      << QList<int>{Qt::Key_Home | control, Qt::Key_Down, Qt::Key_PageDown | shift} << "xx\r\nxxxxx\r\n";
  QTest::newRow("page up stops at the start")
      << QList<int>{Qt::Key_End | control, Qt::Key_PageUp | shift} << "xxxxx\r\nxx\r\nxxxxx\r\n";
  QTest::newRow("a move without shift gives up the selection")
      << QList<int>{Qt::Key_Home | control, Qt::Key_Right | shift, Qt::Key_Right} << "";
  QTest::newRow("nothing past the end") << QList<int>{Qt::Key_End | control, Qt::Key_Right | shift,
                                                      Qt::Key_Down | shift}
                                        << "";
}

void TLineViewTest::KeysMoveAndSelect() {
  QFETCH(QList<int>, keys);
  QFETCH(QString, selected);
  Append({"xxxxx", "xx", "xxxxx"});
  for (const int key : keys) {
    const QKeyCombination combination = QKeyCombination::fromCombined(key);
    QTest::keyClick(FView.get(), combination.key(), combination.keyboardModifiers());
  }
  QCOMPARE(FView->SelectedText(), selected);
  QCOMPARE(FView->HasSelection(), !selected.isEmpty());
}

void TLineViewTest::MouseSelects_data() {
  QTest::addColumn<int>("from_row");
  QTest::addColumn<bool>("from_end");
  QTest::addColumn<int>("to_row");
  QTest::addColumn<bool>("to_end");
  QTest::addColumn<bool>("shift_click");
  QTest::addColumn<QString>("selected");
  QTest::newRow("drag down") << 1 << false << 2 << true << false << "beta\r\ngamma";
  QTest::newRow("drag up") << 2 << true << 0 << false << false << "alpha\r\nbeta\r\ngamma";
  QTest::newRow("drag below the last line") << 2 << false << 8 << false << false << "gamma\r\ndelta\r\n";
  QTest::newRow("drag within a line") << 3 << false << 3 << true << false << "delta";
  QTest::newRow("click only") << 1 << false << 1 << false << false << "";
  QTest::newRow("shift click") << 1 << false << 3 << true << true << "beta\r\ngamma\r\ndelta";
  QTest::newRow("shift click before") << 3 << true << 0 << false << true << "alpha\r\nbeta\r\ngamma\r\ndelta";
}

void TLineViewTest::MouseSelects() {
  QFETCH(int, from_row);
  QFETCH(bool, from_end);
  QFETCH(int, to_row);
  QFETCH(bool, to_end);
  QFETCH(bool, shift_click);
  QFETCH(QString, selected);
  Append({"alpha", "beta", "gamma", "delta"});
  QWidget* const viewport = FView->viewport();
  const QPoint from = RowPoint(from_row, from_end);
  const QPoint to = RowPoint(to_row, to_end);
  if (shift_click) {
    QTest::mouseClick(viewport, Qt::LeftButton, {}, from);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, to);
  } else {
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
  }
  QCOMPARE(FView->SelectedText(), selected);
}

void TLineViewTest::TypingChangesNothing() {
  Append({"alpha", "beta"});
  QTest::keyClick(FView.get(), Qt::Key_A, Qt::ControlModifier);
  const QList<QKeyCombination> keys{Qt::Key_X,
                                    Qt::Key_Backspace,
                                    Qt::Key_Delete,
                                    Qt::Key_Return,
                                    Qt::ControlModifier | Qt::Key_V,
                                    Qt::ControlModifier | Qt::Key_X};
  for (const QKeyCombination key : keys) {
    QTest::keyClick(FView.get(), key.key(), key.keyboardModifiers());
  }
  QCOMPARE(FView->Text(), std::string("alpha\r\nbeta\r\n"));
  QCOMPARE(FView->SelectedText(), QStringLiteral("alpha\r\nbeta\r\n"));
}

void TLineViewTest::AppendGivesUpTheSelectionAndShowsTheEnd() {
  QStringList lines;
  for (int index = 0; index < 100; ++index) {
    lines << QStringLiteral("line %1").arg(index);
  }
  Append(lines);
  QScrollBar* const vertical = FView->verticalScrollBar();
  QVERIFY(vertical->maximum() > 0);
  QCOMPARE(vertical->value(), vertical->maximum());

  QTest::keyClick(FView.get(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(FView.get(), Qt::Key_Down, Qt::ShiftModifier);
  QCOMPARE(vertical->value(), 0);
  QVERIFY(FView->HasSelection());

  FView->AppendLine("last");
  QVERIFY(!FView->HasSelection());
  QCoreApplication::processEvents();
  QCOMPARE(vertical->value(), vertical->maximum());
  // The caret stands after the last line break.
  QTest::keyClick(FView.get(), Qt::Key_Up, Qt::ShiftModifier);
  QCOMPARE(FView->SelectedText(), QStringLiteral("last\r\n"));
}

void TLineViewTest::ClearEmptiesTheView() {
  Append(QStringList(100, QStringLiteral("line")));
  FView->SelectAll();
  FView->Clear();
  QCOMPARE(FView->LineCount(), 0);
  QCOMPARE(FView->Text(), std::string());
  QVERIFY(!FView->HasSelection());
  QCOMPARE(FView->verticalScrollBar()->value(), 0);
  QCOMPARE(FView->verticalScrollBar()->maximum(), 0);
  QCOMPARE(FView->horizontalScrollBar()->value(), 0);

  Append({"again"});
  QCOMPARE(FView->Text(), std::string("again\r\n"));
  QTest::keyClick(FView.get(), Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(FView->SelectedText(), QStringLiteral("again\r\n"));
}

void TLineViewTest::HorizontalRangeReachesTheEndOfTheLongestLine_data() {
  QTest::addColumn<QFont>("font");
  QTest::addColumn<QString>("longest");
  QTest::addColumn<int>("lines_after");
  // Never painted: the estimate alone has to reach it.
  QTest::newRow("fixed pitch, scrolled away")
      << QFontDatabase::systemFont(QFontDatabase::FixedFont) << QString(300, u'x') << 100;
  QTest::newRow("fixed pitch, two-byte characters")
      << QFontDatabase::systemFont(QFontDatabase::FixedFont) << QString(300, u'\u00e9') << 100;
  // Wider than the font's average: painting widens the range.
  QTest::newRow("wide characters, shown") << QApplication::font() << QString(200, u'W') << 0;
}

void TLineViewTest::HorizontalRangeReachesTheEndOfTheLongestLine() {
  QFETCH(QFont, font);
  QFETCH(QString, longest);
  QFETCH(int, lines_after);
  FView->setFont(font);
  Append({"short", longest});
  Append(QStringList(lines_after, QStringLiteral("short")));
  FView->grab();
  const QScrollBar* const horizontal = FView->horizontalScrollBar();
  QVERIFY(horizontal->maximum() + FView->viewport()->width() >= QFontMetricsF(font).horizontalAdvance(longest));
}

void TLineViewTest::SelectionIsDrawnInTheHighlightColour() {
  QPalette palette = FView->palette();
  palette.setColor(QPalette::Highlight, Qt::red);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  FView->setPalette(palette);
  Append({"alpha", "beta"});
  const auto has_red = [this] {
    const QImage image = FView->viewport()->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) == QColor(Qt::red)) {
          return true;
        }
      }
    }
    return false;
  };
  QVERIFY(!has_red());
  QTest::keyClick(FView.get(), Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(FView.get(), Qt::Key_End, Qt::ShiftModifier);
  QCOMPARE(FView->SelectedText(), QStringLiteral("alpha"));
  QVERIFY(has_red());
}

void TLineViewTest::ContextMenuShowsTheOwnersMenu_data() {
  QTest::addColumn<bool>("with_menu");
  QTest::addColumn<bool>("by_key");
  QTest::newRow("right click") << true << false;
  QTest::newRow("menu key") << true << true;
  QTest::newRow("right click without a menu") << false << false;
  QTest::newRow("menu key without a menu") << false << true;
}

void TLineViewTest::ContextMenuShowsTheOwnersMenu() {
  QFETCH(bool, with_menu);
  QFETCH(bool, by_key);
  Append({"alpha"});
  QMenu menu;
  menu.addAction(QStringLiteral("Clear"));
  if (with_menu) {
    FView->SetPopupMenu(&menu);
  }
  const QPoint point = RowPoint(0, false);
  if (by_key) {
    QContextMenuEvent event(QContextMenuEvent::Keyboard, point, FView->viewport()->mapToGlobal(point));
    QApplication::sendEvent(FView->viewport(), &event);
  } else {
    // Through the window, as a real click: Qt turns it into the context menu event.
    QTest::mouseClick(FView->windowHandle(), Qt::RightButton, {}, FView->viewport()->mapTo(FView.get(), point));
  }
  QCoreApplication::processEvents();
  QWidget* const popup = QApplication::activePopupWidget();
  if (with_menu) {
    QCOMPARE(popup, &menu);
    QVERIFY(menu.isVisible());
    menu.close();
  } else {
    QCOMPARE(popup, nullptr);
  }
  QCOMPARE(FView->Text(), std::string("alpha\r\n"));
}

void TLineViewTest::FocusIsFramedInTheHighlightColour() {
  QPalette palette = FView->palette();
  palette.setColor(QPalette::Highlight, Qt::red);
  FView->setPalette(palette);
  Append({"alpha"});
  // The frame's left edge, beside the viewport.
  const auto red_rows = [this] {
    const QImage image = FView->grab().toImage();
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
      rows += image.pixelColor(0, y) == QColor(Qt::red) ? 1 : 0;
    }
    return rows;
  };
  FView->activateWindow();
  FView->setFocus();
  QVERIFY(QTest::qWaitForWindowActive(FView.get()));
  QTRY_VERIFY(FView->hasFocus());
  QCOMPARE(red_rows(), FView->height());
  FView->clearFocus();
  QCOMPARE(red_rows(), 0);
}

void TLineViewTest::IsReadOnlyTextNamedByItsLabel() {
  QWidget panel;
  auto* const label = new QLabel(QStringLiteral("Status"), &panel);
  auto* const view = new TLineView(&panel);
  label->setBuddy(view);
  QAccessibleInterface* const accessible = QAccessible::queryAccessibleInterface(view);
  QVERIFY(accessible != nullptr);
  QVERIFY(accessible->textInterface() != nullptr);
  QCOMPARE(accessible->role(), QAccessible::EditableText);
  QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Status"));
  const QAccessible::State state = accessible->state();
  QVERIFY(state.readOnly);
  QVERIFY(state.multiLine);
  QVERIFY(state.focusable);
  QVERIFY(!state.editable);
}

void TLineViewTest::MadeWhileAScreenReaderListens() {
  if (!OnAScreenReadersBus()) {
    QSKIP("needs a screen reader's bus");
  }
  QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), kBusTimeoutMs);
  // Qt already asks for a widget's interface while the widget is made; the view's own has to
  // be the one it keeps.
  QWidget panel;
  auto* const view = new TLineView(&panel);
  QVERIFY(AccessibleText(view) != nullptr);
  view->AppendLine("alpha");
  QCOMPARE(AccessibleText(view)->characterCount(), 7);
}

void TLineViewTest::AccessibleTextIsTheDecodedText() {
  // Enough lines for several steps of the line index, with characters of two and four bytes
  // (one a surrogate pair), stray bytes and empty lines.
  QString expected;
  const auto append = [this, &expected](int from, int to) {
    for (int index = from; index < to; ++index) {
      std::string line = index % 7 == 0 ? std::string() : "line " + std::to_string(index);
      line += index % 5 == 0 ? "\xc3\xa9" : "";
      line += index % 11 == 0 ? "\xf0\x9f\x96\xa8" : "";
      FView->AppendLine(line + (index % 13 == 0 ? "\xff" : ""));
      // A byte that is no UTF-8 shows as itself in Windows-1252.
      expected += QString::fromUtf8(line) + (index % 13 == 0 ? QStringLiteral("\u00FF\r\n") : QStringLiteral("\r\n"));
    }
  };
  append(0, 300);
  QAccessibleTextInterface* const text = AccessibleText(FView.get());
  QVERIFY(text != nullptr);
  QCOMPARE(qsizetype{text->characterCount()}, expected.size());
  QCOMPARE(text->text(0, text->characterCount()), expected);
  QCOMPARE(text->text(1000, 2345), expected.mid(1000, 1345));
  QCOMPARE(text->text(-5, 3), expected.left(3));
  for (int offset = 0; offset < expected.size(); ++offset) {
    const int start = offset == 0 ? 0 : static_cast<int>(expected.lastIndexOf(u'\n', offset - 1) + 1);
    const int end = static_cast<int>(expected.indexOf(u'\n', offset) + 1);
    int found_start = -1;
    int found_end = -1;
    const QString line = text->textAtOffset(offset, QAccessible::LineBoundary, &found_start, &found_end);
    QVERIFY2(found_start == start && found_end == end && line == expected.mid(start, end - start),
             qPrintable(QStringLiteral("offset %1: %2-%3").arg(offset).arg(found_start).arg(found_end)));
  }

  // Lines appended after the index was made, and a view cleared and filled anew.
  append(300, 450);
  QCOMPARE(qsizetype{text->characterCount()}, expected.size());
  QCOMPARE(text->text(4000, text->characterCount()), expected.mid(4000));
  FView->Clear();
  QCOMPARE(text->characterCount(), 0);
  QCOMPARE(text->text(0, 10), QString());
  expected.clear();
  append(1, 3);
  QCOMPARE(text->text(0, text->characterCount()), expected);
}

void TLineViewTest::TextAroundAnOffset_data() {
  QTest::addColumn<int>("offset");
  QTest::addColumn<int>("boundary");
  QTest::addColumn<char>("where");  // b before, a at, f after
  QTest::addColumn<QString>("item");
  QTest::addColumn<int>("start");
  // "alpha beta\r\ngamma\r\n": the line break at 10, "gamma" from 12, the end at 19.
  const int character = QAccessible::CharBoundary;
  const int word = QAccessible::WordBoundary;
  const int line = QAccessible::LineBoundary;
  QTest::newRow("character") << 1 << character << 'a' << "l" << 1;
  QTest::newRow("a line break is one character") << 11 << character << 'a' << "\r\n" << 10;
  QTest::newRow("character before a line's start") << 12 << character << 'b' << "\r\n" << 10;
  QTest::newRow("character after a line's end") << 9 << character << 'f' << "\r\n" << 10;
  QTest::newRow("character at the end") << 19 << character << 'a' << "" << 19;
  QTest::newRow("word") << 7 << word << 'a' << "beta" << 6;
  QTest::newRow("before a word, its blank") << 6 << word << 'b' << " " << 5;
  QTest::newRow("word after a line break") << 10 << word << 'f' << "gamma" << 12;
  QTest::newRow("word before the first") << 2 << word << 'b' << "" << 0;
  QTest::newRow("line") << 14 << line << 'a' << "gamma\r\n" << 12;
  QTest::newRow("line break belongs to its line") << 11 << line << 'a' << "alpha beta\r\n" << 0;
  QTest::newRow("line before") << 14 << line << 'b' << "alpha beta\r\n" << 0;
  QTest::newRow("no line before the first") << 3 << line << 'b' << "" << 0;
  QTest::newRow("no line after the last") << 14 << line << 'f' << "" << 19;
  QTest::newRow("empty line at the end") << 19 << line << 'a' << "" << 19;
  QTest::newRow("last line before the end") << 19 << line << 'b' << "gamma\r\n" << 12;
  QTest::newRow("paragraph is the line") << 3 << int(QAccessible::ParagraphBoundary) << 'a' << "alpha beta\r\n" << 0;
  QTest::newRow("no boundary: all") << 3 << int(QAccessible::NoBoundary) << 'a' << "alpha beta\r\ngamma\r\n" << 0;
  QTest::newRow("at the caret, the end") << -2 << character << 'b' << "\r\n" << 17;
  QTest::newRow("-1 for the end") << -1 << line << 'b' << "gamma\r\n" << 12;
  QTest::newRow("past the end") << 20 << character << 'a' << "" << -1;
  QTest::newRow("before the start") << -3 << line << 'a' << "" << -1;
}

void TLineViewTest::TextAroundAnOffset() {
  QFETCH(int, offset);
  QFETCH(int, boundary);
  QFETCH(char, where);
  QFETCH(QString, item);
  QFETCH(int, start);
  Append({"alpha beta", "gamma"});
  QAccessibleTextInterface* const text = AccessibleText(FView.get());
  QVERIFY(text != nullptr);
  const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
  int found_start = 0;
  int found_end = 0;
  QString found;
  if (where == 'b') {
    found = text->textBeforeOffset(offset, type, &found_start, &found_end);
  } else if (where == 'a') {
    found = text->textAtOffset(offset, type, &found_start, &found_end);
  } else {
    found = text->textAfterOffset(offset, type, &found_start, &found_end);
  }
  QCOMPARE(found, item);
  QCOMPARE(found_start, start);
  QCOMPARE(found_end, start < 0 ? -1 : start + static_cast<int>(item.size()));
}

void TLineViewTest::CaretAndSelectionByOffsets() {
  // "alpha\r\nbeta\r\n"; the caret stands at its end, 13.
  Append({"alpha", "beta"});
  QAccessibleTextInterface* const text = AccessibleText(FView.get());
  QVERIFY(text != nullptr);
  int start = -1;
  int end = -1;
  QCOMPARE(text->cursorPosition(), 13);
  QCOMPARE(text->selectionCount(), 0);
  text->selection(0, &start, &end);
  QCOMPARE(QPair(start, end), QPair(0, 0));

  QTest::keyClick(FView.get(), Qt::Key_Up, Qt::ShiftModifier);
  QCOMPARE(text->cursorPosition(), 7);
  QCOMPARE(text->selectionCount(), 1);
  text->selection(0, &start, &end);
  QCOMPARE(QPair(start, end), QPair(7, 13));

  text->setSelection(0, 2, 9);
  QCOMPARE(FView->SelectedText(), QStringLiteral("pha\r\nbe"));
  QCOMPARE(text->cursorPosition(), 9);
  // Backwards: the caret at the start, the selection the same.
  text->setSelection(0, 9, 2);
  QCOMPARE(FView->SelectedText(), QStringLiteral("pha\r\nbe"));
  QCOMPARE(text->cursorPosition(), 2);
  text->selection(0, &start, &end);
  QCOMPARE(QPair(start, end), QPair(2, 9));
  // The caret keys go on from where the screen reader put the caret.
  QTest::keyClick(FView.get(), Qt::Key_Right, Qt::ShiftModifier);
  QCOMPARE(FView->SelectedText(), QStringLiteral("ha\r\nbe"));

  text->removeSelection(0);
  QCOMPARE(text->selectionCount(), 0);
  QCOMPARE(text->cursorPosition(), 3);
  // Within a line break the caret goes before it.
  text->setCursorPosition(6);
  QCOMPARE(text->cursorPosition(), 5);
  QVERIFY(!FView->HasSelection());
  text->setCursorPosition(11);
  QTest::keyClick(FView.get(), Qt::Key_Home, Qt::ShiftModifier);
  QCOMPARE(FView->SelectedText(), QStringLiteral("beta"));
}

void TLineViewTest::PointsAndCharactersMeet() {
  Append({"alpha", "beta", "gamma"});
  QAccessibleTextInterface* const text = AccessibleText(FView.get());
  QVERIFY(text != nullptr);
  const QRect viewport(FView->viewport()->mapToGlobal(QPoint(0, 0)), FView->viewport()->size());
  for (const int offset : {0, 3, 9, 13, 17}) {
    const QRect character = text->characterRect(offset);
    QVERIFY2(viewport.contains(character), qPrintable(QString::number(offset)));
    QVERIFY(character.width() > 0 && character.height() > 0);
    QCOMPARE(text->offsetAtPoint(character.center()), offset);
  }
  QVERIFY(text->characterRect(1).left() > text->characterRect(0).left());
  QVERIFY(text->characterRect(7).top() > text->characterRect(0).top());
  QCOMPARE(text->offsetAtPoint(viewport.bottomRight() + QPoint(5, 5)), -1);
}

void TLineViewTest::ScreenReadersHearOfEveryChange() {
  if (!OnAScreenReadersBus()) {
    QSKIP("needs a screen reader's bus");
  }
  QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), kBusTimeoutMs);
  TTextEvents events(FView.get());
  // What came while the view was told last; the events already seen say what is awaited.
  const auto next_news = [&events] {
    if (!QTest::qWaitFor([&events] { return events.Count() > 0; }, 5000)) {
      return QStringList{"no event within 5 s"};
    }
    return events.Take();
  };
  FView->AppendLine("alpha");
  FView->AppendLine("beta");
  // One event for all lines appended in one turn of the event loop, once it is back there; the
  // caret follows the end without an event of its own.
  QCOMPARE(events.Take(), QStringList());
  QCoreApplication::processEvents();
  QCOMPARE(events.Take(), (QStringList{"insert 0 alpha\r\nbeta\r\n"}));
  // Within a while of that, what comes is told at its end.
  FView->AppendLine("gamma");
  FView->AppendLine("delta");
  QCoreApplication::processEvents();
  QCOMPARE(next_news(), (QStringList{"insert 13 gamma\r\ndelta\r\n"}));

  QTest::keyClick(FView.get(), Qt::Key_Up, Qt::ShiftModifier);
  QCOMPARE(events.Take(), (QStringList{"caret 20", "select 20-27 caret 20"}));
  QTest::keyClick(FView.get(), Qt::Key_Left);
  QCOMPARE(events.Take(), (QStringList{"caret 18", "select 18-18 caret 18"}));
  FView->SelectAll();
  QCOMPARE(events.Take(), (QStringList{"caret 27", "select 0-27 caret 27"}));
  // An append gives the selection up, told at once; the text is told at once or a while later.
  FView->AppendLine("x");
  QCoreApplication::processEvents();
  QStringList seen = events.Take();
  if (seen.filter("insert").isEmpty()) {
    seen += next_news();
  }
  seen.sort();
  QCOMPARE(seen, (QStringList{"insert 27 x\r\n", "select 30-30 caret 30"}));

  // Many lines at once: the first, and how many followed.
  for (int line = 0; line < 20; ++line) {
    FView->AppendLine("n" + std::to_string(line));
  }
  QCOMPARE(next_news(), (QStringList{QStringLiteral("insert 30 n0\r\n… und 19 weitere Zeilen")}));

  FView->Clear();
  QString told = QStringLiteral("remove 0 alpha\r\nbeta\r\ngamma\r\ndelta\r\nx\r\n");
  for (int line = 0; line < 20; ++line) {
    told += QStringLiteral("n%1\r\n").arg(line);
  }
  QCOMPARE(events.Take().first(), told);
  FView->Clear();
  QCOMPARE(events.Take(), QStringList());
  // Lines cleared before they were reported are not reported at all.
  FView->AppendLine("never told");
  FView->Clear();
  QCoreApplication::processEvents();
  QCOMPARE(events.Take(), QStringList());

  // A store's last line that grows is text inserted within it, before its line end; a
  // character split between two reads is told whole.
  auto store = std::make_shared<TDataStore>();
  store->Append("ab");
  FView->ShowStore(store);
  QCoreApplication::processEvents();
  QCOMPARE(events.Take(), (QStringList{"insert 0 ab\r\n"}));
  store->Append("cd\ne\xC3");
  FView->StoreGrew();
  QCoreApplication::processEvents();
  store->Append("\xBC!");
  FView->StoreGrew();
  seen = next_news();
  if (seen == QStringList{"insert 2 cd\r\ne"}) {
    seen += next_news();
  }
  // Told with the rest of the job's text or after it, never as the half it was for a while.
  const QStringList whole{QStringLiteral("insert 2 cd\r\neü!")};
  const QStringList after{"insert 2 cd\r\ne", QStringLiteral("insert 7 ü!")};
  QVERIFY2(seen == whole || seen == after, qPrintable(seen.join(u'|')));
}

}  // namespace vantrel

QTEST_MAIN(vantrel::TLineViewTest)
#include "line_view_test.moc"
