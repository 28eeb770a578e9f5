// The help window: its controls, their anchoring, and how it is shown and closed.
#include "gui/form_help.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QWindow>
#include <QtMath>

#include "core/help_text.h"
#include "gui/fonts.h"
#include "gui/hyper_link_label.h"
#include "gui/pictures.h"

namespace vantrel {
namespace {

// The client size the controls below are placed for, at 96 dpi; it is also the smallest.
constexpr QSize kDesignSize(427, 203);
// The memo's size in that layout.
constexpr QSize kDesignMemoSize(422, 113);

}  // namespace

TFormHelp::TFormHelp(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      FHyperLinkLabel1(new THyperLinkLabel(this)),
      FImage1(new QLabel(this)),
      FMemo1(new QPlainTextEdit(this)),
      FBitBtn1(new QPushButton(this)),
      FAnchors(kDesignSize) {
  setObjectName(QStringLiteral("FormHelp"));
  setWindowTitle(QStringLiteral("Vantrel Hilfe"));
  setFont(WindowFont());
  resize(kDesignSize);
  setMinimumSize(kDesignSize);

  FHyperLinkLabel1->setObjectName(QStringLiteral("HyperLinkLabel1"));
  FAnchors.Place(FHyperLinkLabel1, {8, 8, 246, 15});
  FHyperLinkLabel1->SetLink(kMakerLinkText, MakerMailUrl());
  // OK stays the window's only Tab stop, so Enter always closes the help, also after the
  // window came back from the tray without a focused control. Screen readers still reach
  // and press the link through its accessible action.
  FHyperLinkLabel1->setFocusPolicy(Qt::NoFocus);

  FImage1->setObjectName(QStringLiteral("Image1"));
  FAnchors.Place(FImage1, {296, 0, 131, 57}, Qt::TopEdge | Qt::RightEdge);
  FImage1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FImage1->setPixmap(Logo());
  FImage1->setAccessibleName(kLogoName);

  FMemo1->setObjectName(QStringLiteral("Memo1"));
  FAnchors.Place(FMemo1, {2, 56, 422, 113}, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  FMemo1->setReadOnly(true);
  // Read-only, yet the caret keys still move and select, so lines can be copied without a mouse.
  FMemo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  FMemo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Tab goes past the text to the button; only a click puts the focus into it.
  FMemo1->setFocusPolicy(Qt::ClickFocus);
  FMemo1->setFont(CourierNewFont(10));
  // No label names it, and screen readers would call it only "text".
  FMemo1->setAccessibleName(QStringLiteral("Aufrufparameter"));
  QStringList lines;
  for (const std::string& line : HelpText()) {
    lines << QString::fromStdString(line);
  }
  FMemo1->setPlainText(lines.join(u'\n'));

  FBitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  FAnchors.Place(FBitBtn1, {2, 174, 424, 27}, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  FBitBtn1->setText(QStringLiteral("OK"));
  FBitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  FBitBtn1->setAutoDefault(true);
  FBitBtn1->setDefault(true);
  connect(FBitBtn1, &QPushButton::clicked, this, &TFormHelp::BitBtn1Click);
  FBitBtn1->setFocus();
}

void TFormHelp::ShowModal() {
  // A window already shown without modality would stay so; shown anew it blocks the others.
  hide();
  PlaceOnFirstShow();
  exec();
}

void TFormHelp::ShowNonModal() {
  PlaceOnFirstShow();
  show();
  raise();
  activateWindow();
}

QString TFormHelp::HelpMemoText() const {
  QStringList lines;
  for (QTextBlock block = FMemo1->document()->begin(); block.isValid(); block = block.next()) {
    lines << block.text();
  }
  return lines.join(QStringLiteral("\r\n"));
}

void TFormHelp::keyPressEvent(QKeyEvent* event) {
  // Escape would close a dialog; this window closes only through OK or its frame.
  if (event->matches(QKeySequence::Cancel)) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFormHelp::resizeEvent(QResizeEvent* event) {
  FAnchors.Follow(size());
  QDialog::resizeEvent(event);
}

void TFormHelp::BitBtn1Click() { close(); }

QSize TFormHelp::WholeTextSize() const {
  const QFontMetrics metrics(FMemo1->font());
  const QAbstractTextDocumentLayout* layout = FMemo1->document()->documentLayout();
  int widest = 0;
  qreal height = 0;
  for (QTextBlock block = FMemo1->document()->begin(); block.isValid(); block = block.next()) {
    widest = qMax(widest, metrics.horizontalAdvance(block.text()));
    height += layout->blockBoundingRect(block).height();
  }
  // The frame, the document's margin on both sides, and the scroll bars, which are always there;
  // one more character's width keeps the caret after the longest line in view.
  const int chrome = 2 * FMemo1->frameWidth() + 2 * qCeil(FMemo1->document()->documentMargin());
  const QSize memo(widest + metrics.averageCharWidth() + chrome + FMemo1->verticalScrollBar()->sizeHint().width(),
                   qCeil(height) + chrome + FMemo1->horizontalScrollBar()->sizeHint().height());
  return kDesignSize + (memo - kDesignMemoSize).expandedTo(QSize(0, 0));
}

void TFormHelp::PlaceOnFirstShow() {
  if (FShownBefore) {
    return;
  }
  FShownBefore = true;
  // The design size shows five of the help's lines; the text is what the window is for. The
  // screen bounds it with the frame, which the window manager adds only once the window is
  // shown: until then a title bar's height stands in for it, so that OK stays on the screen.
  QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  if (frame.isNull()) {
    frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
  }
  const QSize room = screen()->availableGeometry().size().shrunkBy(frame);
  resize(WholeTextSize().boundedTo(room).expandedTo(kDesignSize));
  // A dialog never moved by the program centres itself on every show; once moved here it keeps
  // the place the user gives it. The place is the frame's, so the frame is what is centred.
  move(screen()->availableGeometry().center() - QRect(QPoint(), size().grownBy(frame)).center());
}

}  // namespace vantrel
