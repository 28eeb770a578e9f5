// The main window: the setting fields, the status and data views, the menus and their
// actions, the state icon, and the job server it owns.
#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/host_environment.h"
#include "core/job_server.h"
#include "core/process_launcher.h"
#include "core/settings.h"
#include "core/window_port.h"
#include "gui/pictures.h"
#include "gui/window_changes.h"

class QAction;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;

namespace vantrel {

class TDataStore;
class TFormHelp;
class THyperLinkLabel;
class TLimitedEdit;
class TLineView;
class TPanel;
class TPortMaskEdit;
class TSplitter;
class TSysTrayIcon;
class TQtTrayShell;

class TfrmServer : public QMainWindow, public WindowPort {
  Q_OBJECT

 public:
  explicit TfrmServer(std::unique_ptr<TProcessLauncher> launcher, QWidget* parent = nullptr);
  ~TfrmServer() override;

  // Reads the switches (argument 1 first) into the fields and flags, clears the views,
  // applies the listening address and activates the server. An apply error leaves it
  // with the server inactive; a rejected switch value is raised once the rest has taken effect.
  void FormCreate(const std::vector<std::string>& arguments, THostEnvironment& host);
  // Stops listening and lets open jobs finish while the window still exists.
  void Shutdown();

  // The help window, created after this one.
  QPointer<TFormHelp> FormHelp;

  bool FVisibleStart = false;
  bool FShowHelp = false;

  // WindowPort: callable from any thread.
  void AddStatusLines(std::vector<std::string> lines) override;
  void AddDataLines(std::string_view lines) override;
  void AddDataLinesInFile(std::string_view lines, int descriptor, std::uint64_t offset) override;
  void ClearData() override;
  void ClearStatus() override;
  void SetStateIcon(TStateIcon icon) override;
  void SetAddressLock(bool locked) override;
  void ShowSetting(TSetting setting, const std::string& text) override;

  void SaveStatusExecute();
  void ClearStatusExecute();
  void SaveDataExecute();
  void ClearDataExecute();
  void AboutExecute();
  void HelpExecute();
  void QuitExecute();
  void CopyAllStatusExecute();
  void CopySelStatusExecute();
  void CopyAllDataExecute();
  void CopySelDataExecute();

  // Runs every time the window is about to become visible, before it is drawn.
  void FormShow();
  void setVisible(bool visible) override;

  TJobServer& Server() { return *FServer; }
  // What the four fields hold, for readers on any thread.
  TSettings& Settings() { return FSettings; }
  // Quit was chosen, possibly before the application's message loop has started.
  bool QuitRequested() const { return FQuitRequested; }

 signals:
  // The application icon now shows state image index.
  void StateIconChanged(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void CreateActions();
  void CreateMenus();
  void CreateTrayIcon();
  void LayOutClient();
  // A menu's items: each item's name and its action, or no action for a separator.
  using TMenuItems = std::vector<std::pair<QString, QAction*>>;
  QMenu* MenuOf(const QString& name, const QString& caption, const TMenuItems& items);
  // The same with the captions as shown, access keys included.
  QMenu* MenuOf(const QString& name, const QString& caption, const TMenuItems& items, const QStringList& shown);

  // Carries out the waiting changes on the GUI thread, a slice at a time.
  void TakeChanges();
  void Carry(TWindowChange& change);
  void Enqueue(TWindowChange change);
  void ScheduleTakeChanges();
  // The data view takes what its store has grown by at most once a follow interval; any other
  // change shows what is still waiting first, so changes still show in the order they were made.
  void FollowData();
  void ShowDataGrown();
  // The store the data lines go to, made by the first line after a clear.
  std::shared_ptr<TDataStore> DataStore();
  // Into the current store (read from the job file open as descriptor, or copied: -1); the
  // status log hears of a store that failed, the GUI thread of one that grew.
  void StoreDataLines(std::string_view lines, int descriptor, std::uint64_t offset);
  QLineEdit* FieldEdit(TSetting setting) const;
  void ShowField(TSetting setting, const std::string& text);
  void LockAddressFields(bool locked);
  // The address fields' handlers: leaving a field, or Enter in it, applies the binding.
  void MaskEditExit();
  void MaskEditKeyPress(char key);
  void RememberField(TSetting setting);

  void SaveView(TLineView* view);
  void CopySelection(TLineView* view);

  TSettings FSettings;
  std::unique_ptr<TJobServer> FServer;
  TWindowChanges FChanges;
  // Where connection threads put the data lines: made by the first line after a clear.
  std::mutex FDataStoreMutex;
  std::shared_ptr<TDataStore> FDataStore;
  // Made once: every new icon brings its own pictures into Qt's pixmap cache, and a state
  // change for every job would fill it.
  std::array<QIcon, kStateIconCount> FStateIcons;
  QTimer* FDataFollow = nullptr;
  QElapsedTimer FDataFollowed;

  bool FLockingFields = false;
  bool FFirstShow = true;
  // FormShow runs, and with it maybe the help window's modal loop.
  bool FInFormShow = false;
  bool FQuitRequested = false;
  TQtTrayShell* FTrayShell = nullptr;
  QString FLastSaveName;
  int FDataHeight = 222;

 public:
  // The controls, by the names the window gives them.
  QWidget* ClientArea = nullptr;
  TPanel* PanelStatus = nullptr;
  TSplitter* Splitter1 = nullptr;
  TPanel* PanelData = nullptr;
  THyperLinkLabel* HyperLinkLabel1 = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  // The address to listen on, applied when it is left or Enter is pressed in it.
  TLimitedEdit* Edit3 = nullptr;
  QLabel* Label2 = nullptr;
  // The port to listen on, applied like the address.
  TPortMaskEdit* MaskEdit2 = nullptr;
  QLabel* Label6 = nullptr;
  // The converter started after each job, read when it is started.
  QLineEdit* Edit2 = nullptr;
  QLabel* Label5 = nullptr;
  // The folder job files are written to, read when a job starts.
  QLineEdit* Edit1 = nullptr;
  QLabel* Label3 = nullptr;
  TLineView* MMStatus = nullptr;
  QLabel* Label4 = nullptr;
  TLineView* MMData = nullptr;

  QObject* ActionList1 = nullptr;
  QAction* SaveStatus = nullptr;
  QAction* ClearStatusAction = nullptr;
  QAction* SaveData = nullptr;
  QAction* ClearDataAction = nullptr;
  QAction* About = nullptr;
  QAction* Help = nullptr;
  QAction* Quit = nullptr;
  QAction* CopyAllStatus = nullptr;
  QAction* CopySelStatus = nullptr;
  QAction* CopyAllData = nullptr;
  QAction* CopySelData = nullptr;

  QMenu* PopupMenu1 = nullptr;
  TSysTrayIcon* SysTrayIcon1 = nullptr;
  QMenu* PopupMenuStatus = nullptr;
  QMenu* PopupMenuData = nullptr;
  QFileDialog* SaveDialog = nullptr;
};

}  // namespace vantrel
