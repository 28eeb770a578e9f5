// The line view as its user meets it: stored bytes, its text, selecting by keys and mouse,
// read-only typing, the owner's popup menu, scrolling to the end, drawing the selection.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "gui/line_view.h"

namespace vantrel {

class TLineViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void IsAFocusableViewWithBothScrollBars();
  void TextEndsEveryLineWithCrLf_data();
  void TextEndsEveryLineWithCrLf();
  void KeepsEveryLineByteForByte();
  void BlocksOfLinesAreCutAtLineFeeds_data();
  void BlocksOfLinesAreCutAtLineFeeds();
  void SelectAllAndCopyTakeTheWholeText();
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

void TLineViewTest::BlocksOfLinesAreCutAtLineFeeds_data() {
  QTest::addColumn<std::vector<std::string>>("blocks");
  QTest::addColumn<std::string>("text");
  QTest::newRow("LF and CR LF") << std::vector<std::string>{"a\nb\r\n"} << std::string("a\r\nb\r\n");
  QTest::newRow("empty lines") << std::vector<std::string>{"\n\r\n"} << std::string("\r\n\r\n");
  QTest::newRow("lone CR stays") << std::vector<std::string>{"a\rb\n\r\r\n"} << std::string("a\rb\r\n\r\r\n");
  // A block without a line feed at its end ends its last line all the same.
  QTest::newRow("unterminated rest") << std::vector<std::string>{"a\nrest", "next\n"}
                                     << std::string("a\r\nrest\r\nnext\r\n");
  QTest::newRow("between single lines") << std::vector<std::string>{"", "x\ny\n", ""}
                                        << std::string("single\r\nx\r\ny\r\nsingle\r\n");
}

void TLineViewTest::BlocksOfLinesAreCutAtLineFeeds() {
  QFETCH(std::vector<std::string>, blocks);
  QFETCH(std::string, text);
  for (const std::string& block : blocks) {
    // An empty entry stands for a single line appended on its own.
    if (block.empty()) {
      FView->AppendLine("single");
    } else {
      const auto owner = std::make_shared<const std::string>(block);
      FView->AppendLines(owner, *owner);
    }
  }
  QCOMPARE(FView->Text(), text);
}

void TLineViewTest::SelectAllAndCopyTakeTheWholeText() {
  Append({"first", "", "second"});
  FView->AppendLine("a\xff b");
  QCOMPARE(FView->HasSelection(), false);

  QTest::keyClick(FView.get(), Qt::Key_A, Qt::ControlModifier);
  QVERIFY(FView->HasSelection());
  const QString whole = QStringLiteral("first\r\n\r\nsecond\r\na\uFFFD b\r\n");
  QCOMPARE(FView->SelectedText(), whole);
  QTest::keyClick(FView.get(), Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), whole);

  FView->SelectAll();
  QCOMPARE(FView->SelectedText(), whole);
}

void TLineViewTest::KeysMoveAndSelect_data() {
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<QString>("selected");
  const int shift = Qt::ShiftModifier;
  const int control = Qt::ControlModifier;
  QTest::newRow("right within a line")
      << QList<int>{Qt::Key_Home | control, Qt::Key_Right | shift, Qt::Key_Right | shift} << "xx";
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
  QTest::newRow("nothing past the end")
      << QList<int>{Qt::Key_End | control, Qt::Key_Right | shift, Qt::Key_Down | shift} << "";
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
  const QList<QKeyCombination> keys{
      Qt::Key_X, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::ControlModifier | Qt::Key_V,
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

}  // namespace vantrel

QTEST_MAIN(vantrel::TLineViewTest)
#include "line_view_test.moc"
