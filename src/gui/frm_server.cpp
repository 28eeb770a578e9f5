// The main window.
#include "gui/frm_server.h"

#include <malloc.h>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <utility>

#include "core/save_file.h"
#include "core/start_up.h"
#include "gui/access_keys.h"
#include "gui/data_store.h"
#include "gui/error_display.h"
#include "gui/fonts.h"
#include "gui/form_help.h"
#include "gui/hyper_link_label.h"
#include "gui/limited_edit.h"
#include "gui/line_view.h"
#include "gui/panel.h"
#include "gui/pictures.h"
#include "gui/port_mask_edit.h"
#include "gui/qt_tray_shell.h"
#include "gui/splitter.h"
#include "gui/sys_tray_icon.h"

namespace vantrel {

namespace {

// The client area below the menu bar at start, and the least of the window.
constexpr QSize kClientSize(432, 438);
constexpr QSize kMinimumClientSize(432, 284);
constexpr int kSplitterHeight = 5;
constexpr int kStatusPanelMinimum = 175;
constexpr int kStatusPanelDesignHeight = 211;

// How long one turn of carrying out waiting changes may keep the GUI thread, so a large
// job never freezes the window.
constexpr int kChangeSliceMs = 15;
// While a job arrives the data view follows its end this often: each look reads and lays out
// the rows at the end and repaints them, and doing that on every turn of the loop takes the
// processor the receiving threads need.
constexpr int kDataFollowMs = 40;

// A copy of the data view larger than this many characters that Qt's clipboard serves is worth
// a line in the status log: the clipboard holds nothing of it, but a paste takes it into memory
// whole, on the GUI thread. On X a thread of our own serves it in pieces, and nothing is said.
constexpr qsizetype kLargeCopy = qsizetype{64} << 20;

QLabel* NewLabel(const QString& name, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

TfrmServer::TfrmServer(std::unique_ptr<TProcessLauncher> launcher, QWidget* parent) : QMainWindow(parent) {
  setObjectName("frmServer");
  setWindowTitle("Vantrel");
  setFont(WindowFont());
  CreateControls();
  CreateActions();
  CreateMenus();
  CreateTrayIcon();
  const int menu_height = menuBar()->sizeHint().height();
  setMinimumSize(kMinimumClientSize.width(), kMinimumClientSize.height() + menu_height);
  resize(kClientSize.width(), kClientSize.height() + menu_height);
  FSettings.SetListener([this](TSetting setting, const std::string& text) { ShowSetting(setting, text); });
  for (int index = 0; index < kStateIconCount; ++index) {
    FStateIcons[static_cast<std::size_t>(index)] = StateIcon(index);
  }
  FDataFollow = new QTimer(this);
  FDataFollow->setSingleShot(true);
  connect(FDataFollow, &QTimer::timeout, this, &TfrmServer::ShowDataGrown);
  FServer = std::make_unique<TJobServer>(*this, FSettings, std::move(launcher));
}

TfrmServer::~TfrmServer() {
  // Open jobs still report to this window while they end.
  FServer.reset();
  // Before the shell it works through, which is a child of this window as well.
  delete SysTrayIcon1;
}

void TfrmServer::CreateControls() {
  ClientArea = new QWidget(this);
  ClientArea->setObjectName("ClientArea");
  ClientArea->installEventFilter(this);
  setCentralWidget(ClientArea);

  PanelStatus = new TPanel(ClientArea, {kClientSize.width(), kStatusPanelDesignHeight});
  PanelStatus->setObjectName("PanelStatus");
  // The panels have no caption; screen readers name them after the view each one holds.
  PanelStatus->setAccessibleName("Status");
  Splitter1 = new TSplitter(ClientArea);
  Splitter1->setObjectName("Splitter1");
  PanelData = new TPanel(ClientArea, {kClientSize.width(), FDataHeight});
  PanelData->setObjectName("PanelData");
  PanelData->setAccessibleName("Data");
  connect(Splitter1, &TSplitter::Moved, this, [this](int height) {
    FDataHeight = height;
    LayOutClient();
  });

  HyperLinkLabel1 = new THyperLinkLabel(PanelStatus);
  HyperLinkLabel1->setObjectName("HyperLinkLabel1");
  HyperLinkLabel1->SetLink(kMakerLinkText, MakerMailUrl());
  PanelStatus->Place(HyperLinkLabel1, {9, 9, 246, 15});
  Image1 = new QLabel(PanelStatus);
  Image1->setObjectName("Image1");
  Image1->setPixmap(Logo());
  Image1->setAccessibleName(kLogoName);
  PanelStatus->Place(Image1, {297, 1, 127, 57}, Qt::TopEdge | Qt::RightEdge);

  Edit3 = new TLimitedEdit(PanelStatus);
  Edit3->setObjectName("Edit3");
  Edit3->SetMaxTyped(15);
  MaskEdit2 = new TPortMaskEdit(PanelStatus);
  MaskEdit2->setObjectName("MaskEdit2");
  Edit2 = new QLineEdit(PanelStatus);
  Edit2->setObjectName("Edit2");
  Edit1 = new QLineEdit(PanelStatus);
  Edit1->setObjectName("Edit1");
  MMStatus = new TLineView(PanelStatus);
  MMStatus->setObjectName("MMStatus");
  MMStatus->setFont(CourierNewFont(8));
  MMData = new TLineView(PanelData);
  MMData->setObjectName("MMData");

  // Alt with a label's letter goes to its field; every field has its label as a name.
  Label1 = NewLabel("Label1", "&IP-Address", Edit3);
  Label2 = NewLabel("Label2", "&Port", MaskEdit2);
  Label6 = NewLabel("Label6", "&Run", Edit2);
  Label5 = NewLabel("Label5", "&Temp.", Edit1);
  Label3 = NewLabel("Label3", "Status", MMStatus);
  Label4 = NewLabel("Label4", "Data", MMData);
  const auto place_label = [](TPanel* panel, QLabel* label, int left, int top) {
    label->setParent(panel);
    panel->Place(label, {QPoint(left, top), label->sizeHint()});
  };
  place_label(PanelStatus, Label1, 9, 38);
  PanelStatus->Place(Edit3, {65, 38, 95, 21});
  place_label(PanelStatus, Label2, 169, 38);
  PanelStatus->Place(MaskEdit2, {193, 38, 57, 21});
  place_label(PanelStatus, Label6, 9, 62);
  PanelStatus->Place(Edit2, {65, 62, 360, 21}, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
  place_label(PanelStatus, Label5, 9, 86);
  PanelStatus->Place(Edit1, {65, 86, 360, 21}, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
  place_label(PanelStatus, Label3, 9, 110);
  PanelStatus->Place(MMStatus, {9, 126, 415, 78}, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  place_label(PanelData, Label4, 8, 1);
  PanelData->Place(MMData, {8, 16, 415, 196}, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);

  Edit3->setText(kAddressDesignText);
  MaskEdit2->SetFieldText(kPortDesignText);
  Edit2->setText(QString::fromStdString(ConverterDesignText()));
  Edit1->setText(kTempDirectoryDesignText);
  MMStatus->AppendLine("MMStatus");
  MMData->AppendLine("");

  // A text the program shows in a field came from the settings: only the user's edits go back.
  for (const TSetting setting : {TSetting::Address, TSetting::Port, TSetting::Converter, TSetting::TempDirectory}) {
    connect(FieldEdit(setting), &QLineEdit::textEdited, this, [this, setting] { RememberField(setting); });
  }
  Edit3->installEventFilter(this);
  MaskEdit2->installEventFilter(this);

  // The data view comes first, and the Port field before the address field.
  setTabOrder(MMData, MMStatus);
  setTabOrder(MMStatus, MaskEdit2);
  setTabOrder(MaskEdit2, Edit3);
  setTabOrder(Edit3, Edit2);
  setTabOrder(Edit2, Edit1);
  setTabOrder(Edit1, HyperLinkLabel1);
  MMData->setFocus();
}

void TfrmServer::CreateActions() {
  ActionList1 = new QObject(this);
  ActionList1->setObjectName("ActionList1");
  const auto action = [this](const char* name, const QString& caption, void (TfrmServer::*handler)()) {
    auto* created = new QAction(caption, ActionList1);
    created->setObjectName(name);
    connect(created, &QAction::triggered, this,
            [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    return created;
  };
  SaveStatus = action("SaveStatus", "Status speichern", &TfrmServer::SaveStatusExecute);
  ClearStatusAction = action("ClearStatus", "Status leeren", &TfrmServer::ClearStatusExecute);
  SaveData = action("SaveData", "Ausgabe speichern", &TfrmServer::SaveDataExecute);
  ClearDataAction = action("ClearData", "Ausgabe leeren", &TfrmServer::ClearDataExecute);
  About = action("About", QString::fromUtf8("&Über"), &TfrmServer::AboutExecute);
  Help = action("Help", "&Hilfe", &TfrmServer::HelpExecute);
  Quit = action("Quit", "B&eenden", &TfrmServer::QuitExecute);
  CopyAllStatus = action("CopyAllStatus", "alles in Zwischenablage", &TfrmServer::CopyAllStatusExecute);
  CopySelStatus = action("CopySelStatus", "Selektion in Zwischenablage", &TfrmServer::CopySelStatusExecute);
  CopyAllData = action("CopyAllData", "alles in Zwischenablage", &TfrmServer::CopyAllDataExecute);
  CopySelData = action("CopySelData", "Selektion in Zwischenablage", &TfrmServer::CopySelDataExecute);

  SaveDialog = new QFileDialog(this);
  SaveDialog->setObjectName("SaveDialog");
  SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog->setFileMode(QFileDialog::AnyFile);
  SaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
  // Qt's own dialog takes Enter in its name field even while the name's completion offers a
  // pop-up: its field accepts every key, so the completer counts Enter as the field's and keeps
  // the pop-up, as the field still has the focus when the dialog goes. Left open, the pop-up
  // would stay on screen and take the next key press, an Alt+F4 too.
  connect(SaveDialog, &QDialog::finished, this, [this] {
    for (QCompleter* completer : SaveDialog->findChildren<QCompleter*>()) {
      completer->popup()->hide();
    }
  });
}

namespace {

QStringList CaptionsOf(const std::vector<std::pair<QString, QAction*>>& items) {
  QStringList captions;
  for (const auto& [item_name, action] : items) {
    captions.append(action == nullptr ? QStringLiteral("-") : action->text());
  }
  return captions;
}

}  // namespace

QMenu* TfrmServer::MenuOf(const QString& name, const QString& caption, const TMenuItems& items) {
  return MenuOf(name, caption, items, WithAccessKeys(CaptionsOf(items)));
}

// Each item is an object of its own that runs its action, so that one action can show a
// different access key in each menu.
QMenu* TfrmServer::MenuOf(const QString& name, const QString& caption, const TMenuItems& items,
                          const QStringList& shown) {
  auto* menu = new QMenu(caption, this);
  menu->setObjectName(name);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& [item_name, action] = items[i];
    QAction* item = action == nullptr ? menu->addSeparator() : menu->addAction(shown[qsizetype(i)]);
    item->setObjectName(item_name);
    if (action != nullptr) {
      connect(item, &QAction::triggered, action, &QAction::trigger);
    }
  }
  return menu;
}

void TfrmServer::CreateMenus() {
  menuBar()->setObjectName("MainMenu1");
  QMenu* datei = MenuOf("Datei1", "&Datei",
                        {{"Statusfensterspeichern1", SaveStatus},
                         {"Statusleeren1", ClearStatusAction},
                         {"N2", nullptr},
                         {"Ausgabespeichern1", SaveData},
                         {"Ausgabeleeren1", ClearDataAction},
                         {"N3", nullptr},
                         {"Beenden1", Quit}});
  QMenu* hilfe = MenuOf("Hilfe2", "&Hilfe", {{"ber1", About}, {"Hilfe3", Help}});
  menuBar()->addMenu(datei);
  menuBar()->addMenu(hilfe);
  const TMenuItems statusItems{{"Statusleeren2", ClearStatusAction},
                               {"SelektioninZwischenablage1", CopySelStatus},
                               {"allesinZwischenablage1", CopyAllStatus},
                               {"Statusspeichern1", SaveStatus}};
  const TMenuItems dataItems{{"Ausgabeleeren2", ClearDataAction},
                             {"SelektioninZwischenablage2", CopySelData},
                             {"allesinZwischenablageC1", CopyAllData},
                             {"Ausgabespeichern2", SaveData}};
  // Keys picked for each view's menu alone would let the key that copies in one clear the other.
  const QList<QStringList> shown = WithSharedAccessKeys({CaptionsOf(statusItems), CaptionsOf(dataItems)});
  PopupMenuStatus = MenuOf("PopupMenuStatus", {}, statusItems, shown[0]);
  PopupMenuData = MenuOf("PopupMenuData", {}, dataItems, shown[1]);
  PopupMenu1 = MenuOf("PopupMenu1", {}, {{"Hilfe1", Help}, {"N1", nullptr}, {"Quit1", Quit}});
  MMStatus->SetPopupMenu(PopupMenuStatus);
  MMData->SetPopupMenu(PopupMenuData);
}

void TfrmServer::CreateTrayIcon() {
  FTrayShell = new TQtTrayShell(*this);
  SysTrayIcon1 = new TSysTrayIcon(this, *FTrayShell, QApplication::windowIcon(), QApplication::applicationName());
  SysTrayIcon1->setObjectName("SysTrayIcon1");
  const QIcon icon = MainIcon();
  SysTrayIcon1->SetFlags(NIF_MESSAGE | NIF_ICON | NIF_TIP);
  SysTrayIcon1->SetIcon(&icon);
  SysTrayIcon1->SetHint("Vantrel");
  SysTrayIcon1->SetPopUpMenu(PopupMenu1);
  SysTrayIcon1->SetLPopUpMenu(nullptr);
  // Without a tray to go into, a program hidden on minimising could not be reached again: it
  // then stays on the taskbar.
  const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
  SysTrayIcon1->SetHideOnMinimze(tray);
  SysTrayIcon1->SetIconOnMinimze(tray);
  SysTrayIcon1->SetStartMinimized(true);
}

// The data panel keeps its height along the bottom; the status panel takes the rest, but
// not less than its minimum, so at the smallest window sizes the data panel gives way.
void TfrmServer::LayOutClient() {
  const int client_height = ClientArea->height();
  const int width = ClientArea->width();
  const int room_for_data = std::max(0, client_height - kSplitterHeight - kStatusPanelMinimum);
  const int data_height = std::min(FDataHeight, room_for_data);
  const int status_height = std::max(0, client_height - kSplitterHeight - data_height);
  PanelStatus->setGeometry(0, 0, width, status_height);
  Splitter1->setGeometry(0, status_height, width, kSplitterHeight);
  PanelData->setGeometry(0, status_height + kSplitterHeight, width, data_height);
  PanelData->setVisible(data_height > 0);
}

void TfrmServer::FormCreate(const std::vector<std::string>& arguments, THostEnvironment& host) {
  const TStartFlags flags = ReadCommandLine(arguments, FSettings, host, TPortSwitch::FieldText);
  FVisibleStart = flags.FVisibleStart;
  FShowHelp = flags.FShowHelp;
  StartServer(*FServer, *this, TBindingFailure::RollBack);
  SysTrayIcon1->SetStartMinimized(!FVisibleStart);
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    AddStatusLines({"Tray     :kein Infobereich, Vantrel bleibt in der Taskleiste"});
  }
  // A rejected switch is the start's error once everything valid has taken effect.
  if (!flags.FSwitchErrors.empty()) {
    throw flags.FSwitchErrors.front();
  }
}

void TfrmServer::Shutdown() { FServer->Deactivate(); }

void TfrmServer::AddStatusLines(std::vector<std::string> lines) {
  Enqueue({.Kind = TWindowChange::TKind::StatusLines, .Lines = std::move(lines)});
}

void TfrmServer::AddDataLines(std::string_view lines) { StoreDataLines(lines, -1, 0); }

void TfrmServer::AddDataLinesInFile(std::string_view lines, int descriptor, std::uint64_t offset) {
  StoreDataLines(lines, descriptor, offset);
}

// The lines go into the store on the calling thread; the GUI thread only hears that the store
// has grown, once until it has looked.
void TfrmServer::StoreDataLines(std::string_view lines, int descriptor, std::uint64_t offset) {
  if (lines.empty()) {
    return;
  }
  std::shared_ptr<TDataStore> store = DataStore();
  if (!store->Append(lines, descriptor, offset)) {
    AddStatusLines({"Ausgabe  :Ansicht unvollständig, weitere Zeilen fehlen (" + store->Error() + ")"});
  }
  if (store->NewsDue()) {
    Enqueue({.Kind = TWindowChange::TKind::DataGrew, .Store = std::move(store)});
  }
}

std::shared_ptr<TDataStore> TfrmServer::DataStore() {
  const std::lock_guard lock(FDataStoreMutex);
  if (!FDataStore) {
    FDataStore = std::make_shared<TDataStore>();
    Enqueue({.Kind = TWindowChange::TKind::DataStore, .Store = FDataStore});
  }
  return FDataStore;
}

void TfrmServer::ClearData() {
  {
    const std::lock_guard lock(FDataStoreMutex);
    FDataStore.reset();
    Enqueue({.Kind = TWindowChange::TKind::DataStore});
  }
  // The job that clears the view is about to empty its job file, which a copy on the
  // clipboard may still read from.
  if (const std::string reason = TDataStore::DetachPinned(); !reason.empty()) {
    AddStatusLines({"Kopie    :Zwischenablage nicht gesichert, ein neuer Auftrag kann sie verändern (" + reason + ")"});
  }
}

void TfrmServer::ClearStatus() { Enqueue({.Kind = TWindowChange::TKind::ClearStatus}); }

void TfrmServer::SetStateIcon(TStateIcon icon) {
  Enqueue({.Kind = TWindowChange::TKind::StateIcon, .Value = static_cast<int>(icon)});
}

void TfrmServer::SetAddressLock(bool locked) {
  Enqueue({.Kind = TWindowChange::TKind::AddressLock, .Value = locked ? 1 : 0});
}

void TfrmServer::ShowSetting(TSetting setting, const std::string& text) {
  // Shown in order with everything else the window is told, whichever thread wrote it.
  Enqueue({.Kind = TWindowChange::TKind::Field, .Text = text, .Setting = setting});
}

void TfrmServer::Enqueue(TWindowChange change) {
  if (FChanges.Push(std::move(change))) {
    ScheduleTakeChanges();
  }
}

void TfrmServer::ScheduleTakeChanges() {
  QMetaObject::invokeMethod(this, &TfrmServer::TakeChanges, Qt::QueuedConnection);
}

void TfrmServer::TakeChanges() {
  QElapsedTimer slice;
  slice.start();
  while (std::optional<TWindowChange> change = FChanges.Take()) {
    RunHandler([this, &change] { Carry(*change); });
    if (slice.elapsed() >= kChangeSliceMs) {
      // The rest waits for the next turn, after input and painting have had theirs.
      ScheduleTakeChanges();
      return;
    }
  }
}

void TfrmServer::Carry(TWindowChange& change) {
  if (change.Kind != TWindowChange::TKind::DataGrew && FDataFollow->isActive()) {
    FDataFollow->stop();
    ShowDataGrown();
  }
  switch (change.Kind) {
    case TWindowChange::TKind::StatusLines:
      for (const std::string& line : change.Lines) {
        MMStatus->AppendLine(line);
      }
      break;
    case TWindowChange::TKind::DataStore:
      MMData->ShowStore(std::move(change.Store));
      break;
    case TWindowChange::TKind::DataGrew:
      if (MMData->Store() == change.Store.get()) {
        FollowData();
      }
      break;
    case TWindowChange::TKind::ClearStatus:
      MMStatus->Clear();
      break;
    case TWindowChange::TKind::StateIcon: {
      const QIcon& icon = FStateIcons[static_cast<std::size_t>(change.Value)];
      QApplication::setWindowIcon(icon);
      SysTrayIcon1->SetIcon(&icon);
      emit StateIconChanged(change.Value);
      break;
    }
    case TWindowChange::TKind::AddressLock:
      LockAddressFields(change.Value != 0);
      break;
    case TWindowChange::TKind::Field:
      ShowField(change.Setting, change.Text);
      break;
  }
}

QLineEdit* TfrmServer::FieldEdit(TSetting setting) const {
  switch (setting) {
    case TSetting::Address:
      return Edit3;
    case TSetting::Port:
      return MaskEdit2;
    case TSetting::Converter:
      return Edit2;
    case TSetting::TempDirectory:
      break;
  }
  return Edit1;
}

// The store tells of more growth only after the view has looked, so while the follow waits
// the receiving threads queue nothing.
void TfrmServer::FollowData() {
  if (FDataFollow->isActive()) {
    return;
  }
  const qint64 since = FDataFollowed.isValid() ? FDataFollowed.elapsed() : kDataFollowMs;
  if (since < kDataFollowMs) {
    FDataFollow->start(static_cast<int>(kDataFollowMs - since));
  } else {
    ShowDataGrown();
  }
}

void TfrmServer::ShowDataGrown() {
  FDataFollowed.start();
  MMData->StoreGrew();
}

void TfrmServer::ShowField(TSetting setting, const std::string& text) {
  const QString shown = QString::fromUtf8(text.data(), qsizetype(text.size()));
  if (setting == TSetting::Port) {
    MaskEdit2->SetFieldText(shown);
  } else {
    FieldEdit(setting)->setText(shown);
  }
}

void TfrmServer::RememberField(TSetting setting) {
  const QString text = setting == TSetting::Port ? MaskEdit2->FieldText() : FieldEdit(setting)->text();
  FSettings.Edited(setting, text.toStdString());
}

void TfrmServer::LockAddressFields(bool locked) {
  if (locked && (Edit3->hasFocus() || MaskEdit2->hasFocus())) {
    // Leaving a field this way is no apply: the lock is the job's, not the user's.
    FLockingFields = true;
    MMStatus->setFocus();
    FLockingFields = false;
  }
  for (QLineEdit* field : {static_cast<QLineEdit*>(Edit3), static_cast<QLineEdit*>(MaskEdit2)}) {
    field->setEnabled(!locked);
    field->setReadOnly(locked);
  }
}

void TfrmServer::MaskEditExit() { FServer->ApplyBinding(); }

void TfrmServer::MaskEditKeyPress(char key) {
  if (key == '\r') {
    FServer->ApplyBinding();
  }
}

bool TfrmServer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ClientArea) {
    if (event->type() == QEvent::Resize) {
      LayOutClient();
    }
    return false;
  }
  if (event->type() == QEvent::FocusOut && !FLockingFields) {
    // Only the focus moving to another control of this window leaves the field; the window
    // losing the activation or a menu opening does not.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      RunHandler([this] { MaskEditExit(); });
    }
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      RunHandler([this] { MaskEditKeyPress('\r'); });
    }
  }
  return false;
}

void TfrmServer::setVisible(bool visible) {
  if (visible && !isVisible()) {
    // A restore from the tray while the help window shown at start is open brings back only
    // the help window: this window comes when that showing goes on, once the help is closed.
    if (FInFormShow) {
      return;
    }
    if (FFirstShow) {
      FFirstShow = false;
      const QRect screen = QApplication::primaryScreen()->availableGeometry();
      move(screen.center() - QPoint(width() / 2, height() / 2));
    }
    FInFormShow = true;
    FormShow();
    FInFormShow = false;
    // Quit was chosen in the help window's loop, from the tray: the program goes without
    // showing itself.
    if (FQuitRequested) {
      return;
    }
  }
  QMainWindow::setVisible(visible);
}

void TfrmServer::FormShow() {
  // Cleared first: the modal showing runs a loop in which the window may be shown again.
  const bool show_help = std::exchange(FShowHelp, false);
  if (show_help && FormHelp != nullptr) {
    FormHelp->ShowModal();
  }
}

void TfrmServer::closeEvent(QCloseEvent* event) {
  event->accept();
  QuitExecute();
}

void TfrmServer::SaveStatusExecute() { SaveView(MMStatus); }

// What a view held goes back to the system, not only to the allocator: freed blocks amid
// the heap and the connection threads' arenas otherwise stay with the process.
void TfrmServer::ClearStatusExecute() {
  MMStatus->Clear();
  ::malloc_trim(0);
}

void TfrmServer::SaveDataExecute() { SaveView(MMData); }

// The job's next lines go into a new store and show in the emptied view.
void TfrmServer::ClearDataExecute() {
  ClearData();
  MMData->Clear();
  ::malloc_trim(0);
}

void TfrmServer::AboutExecute() {
  // One line break: a carriage return after the line feed would show as a second one.
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(),
                  kMakerNotice + QStringLiteral("\nVersion 1.1.0.0"), QMessageBox::Ok, this);
  box.setObjectName("AboutBox");
  box.exec();
}

void TfrmServer::HelpExecute() {
  if (FormHelp != nullptr) {
    FormHelp->ShowNonModal();
  }
}

void TfrmServer::QuitExecute() {
  FQuitRequested = true;
  // The help window shown at start runs the only message loop until it is closed, and
  // quitting ends only the application's own loop.
  if (FormHelp != nullptr) {
    FormHelp->close();
  }
  QCoreApplication::quit();
}

void TfrmServer::CopyAllStatusExecute() {
  MMStatus->SelectAll();
  CopySelection(MMStatus);
}

void TfrmServer::CopySelStatusExecute() { CopySelection(MMStatus); }

void TfrmServer::CopyAllDataExecute() {
  MMData->SelectAll();
  CopySelection(MMData);
}

void TfrmServer::CopySelDataExecute() { CopySelection(MMData); }

void TfrmServer::CopySelection(TLineView* view) {
  if (view->CopySelection() && view == MMData && view->SelectionLength() > kLargeCopy) {
    AddStatusLines({"Kopie    :" + std::to_string(view->SelectionLength()) +
                    " Zeichen, ein Einfügen nimmt sie auf einmal in den Speicher und hält das Fenster so lange an"});
  }
}

// The view's text is taken in blocks while it is written, as far as the view had it when the
// dialog closed, so lines that arrived while the dialog was open are saved too.
void TfrmServer::SaveView(TLineView* view) {
  if (!FLastSaveName.isEmpty()) {
    // A full path given at once is taken as the directory until the dialog has listed it.
    const QFileInfo last(FLastSaveName);
    SaveDialog->setDirectory(last.absolutePath());
    SaveDialog->selectFile(last.fileName());
  }
  if (SaveDialog->exec() != QDialog::Accepted || SaveDialog->selectedFiles().isEmpty()) {
    return;
  }
  FLastSaveName = SaveDialog->selectedFiles().constFirst();
  TSaveFile file(QFile::encodeName(FLastSaveName).toStdString());
  view->WriteText([&file](std::string_view block) { file.Write(block); });
  file.Close();
}

}  // namespace vantrel
