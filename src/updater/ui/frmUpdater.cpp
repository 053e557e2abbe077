/*
 * Takes an update from the command line to the restart of the program. Load must succeed before
 * Install can do its work, because it fills cab, targetFolder and scriptPath; ShowAndHold then
 * shows the window and enables the buttons. The Install click gives these members to an
 * UpdateScript, together with this window as its UpdateView, and keeps the outcome in lastRun.
 * Once a script has been opened, the same button reads Close, and the next click restarts the
 * program and closes the window.
 */
#include "updater/ui/frmUpdater.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include "shared/Log.h"
#include "shared/Registry.h"
#include "shared/Settings.h"
#include "updater/UpdaterUtils.h"

namespace tl::updater {

QString CommandTail(const QStringList& argumentsAfterProgram) { return argumentsAfterProgram.join(QLatin1Char(' ')); }

QString ReadUpdaterLanguage() {
  QString code = ReadProductSetting(QLatin1String(kUpdaterProduct), QStringLiteral("Settings"),
                                    QStringLiteral("Language"), Variant(QString()), false)
                     .ToString();
  // The machine-wide value is read when the user's own setting is empty or missing.
  if (code.isEmpty())
    code = RegistryGetValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Quenterra\\Tallomir For Ruvari\\Settings"),
                            QStringLiteral("Language"))
               .ToString();
  // English has no suffix in the file names built from the code: "EN" leads to update.cab, while
  // "DE" leads to updateDE.cab. The comparison is case-sensitive.
  if (code == QLatin1String("EN")) code.clear();
  return code;
}

frmMain::frmMain(UpdaterStart start, QWidget* parent) : QWidget(parent), start_(std::move(start)) {
  setObjectName(QStringLiteral("frmMain"));
  // 6705 by 2265 twips at 15 twips a pixel.
  resize(447, 151);

  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Label1 = new QLabel(Frame1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label3 = new QLabel(Frame1);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setWordWrap(true);
  Label3->setText(
      QStringLiteral("Please note that you need to have Full Administrative Privileges in order to run this update."));
  auto* left = new QVBoxLayout(Frame1);
  left->addWidget(Label1);
  left->addWidget(Label3);

  Frame3 = new QGroupBox(this);
  Frame3->setObjectName(QStringLiteral("Frame3"));
  Picture1 = new QLabel(Frame3);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
  Picture1->setAlignment(Qt::AlignCenter);
  cmdInstall = new QPushButton(Frame3);
  cmdInstall->setObjectName(QStringLiteral("cmdInstall"));
  cmdCancel = new QPushButton(Frame3);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  auto* right = new QVBoxLayout(Frame3);
  right->addWidget(Picture1);
  right->addWidget(cmdInstall);
  right->addWidget(cmdCancel);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);

  auto* row = new QHBoxLayout;
  row->addWidget(Frame1, 1);
  row->addWidget(Frame3);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 0);
  outer->addLayout(row, 1);
  outer->addWidget(StatusBar);

  connect(cmdInstall, &QPushButton::clicked, this, [this] { cmdInstall_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  // Both buttons stay disabled until ShowAndHold has finished its hold.
  cmdInstall->setEnabled(false);
  cmdCancel->setEnabled(false);
}

QString frmMain::Title() const { return texts.msg(21, QStringLiteral("Quenterra Software Updates")); }

bool frmMain::Load() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    // The screen's own offset is added because a primary screen need not start at 0. At 1920
    // pixels wide and offset 0, the window's left edge is (1920 - 447) / 2 = 736.
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  // Read before anything else, since the default cabinet name and the script name below contain
  // it.
  texts.lc = ReadUpdaterLanguage();
  setWindowTitle(Title());
  Label1->setText(texts.msg(4, QStringLiteral("This will install an updated version of your Quenterra software. Click on "
                                              "the Install button to begin.")));
  cmdInstall->setText(texts.msg(18, QStringLiteral("&Install")));
  cmdCancel->setText(texts.msg(19, QStringLiteral("&Cancel")));

  // SplitFields overwrites the text it is given, so it works on a copy and start_.commandTail
  // stays whole. The tail "a.cab,prog,/opt/x" gives the cabinet, the program to restart and the
  // target folder; an empty first or third field falls back to the updater's folder.
  QString tail = start_.commandTail;
  FieldTable fields;
  int largest = 8;
  SplitFields(tail, fields, largest, QStringLiteral(","));
  // This passes the address of a member, which is valid only as long as this window exists.
  SetCurrentCabinet(&cab);
  cab.CabName = fields[1].isEmpty()
                    ? QDir(start_.updaterFolder).filePath(QStringLiteral("update") + texts.lc + QStringLiteral(".cab"))
                    : fields[1];
  programToRestart = fields[2];
  targetFolder = fields[3].isEmpty() ? start_.updaterFolder : fields[3];

  if (!FileExists(cab.CabName)) {
    ShowMessage(texts.msg(1, QStringLiteral("Unable to find ")) + cab.CabName);
    return false;
  }
  // A switch-over cut off by a crash is finished or rolled back before anything else is done.
  const QString recovered = RecoverInterruptedUpdate(targetFolder);
  if (!recovered.isEmpty()) WriteTraceLog(QStringLiteral("update: ") + recovered);
  if (!CanWriteFolder(targetFolder)) {
    ShowMessage(QStringLiteral("Unable to write to ") + targetFolder +
                QStringLiteral(". Installing this update needs the right to change that folder (for a program "
                               "installed for all users: run the updater as root)."));
    return false;
  }
  bool extracted = false;
  try {
    // The script for the user's language is tried first, then the common one. Both are extracted
    // under the name update.scp, so scriptPath does not depend on which was found.
    extracted = cab.Extract(QStringLiteral("update") + texts.lc + QStringLiteral(".scp"), targetFolder,
                            QStringLiteral("update.scp"));
    if (!extracted) extracted = cab.Extract(QStringLiteral("update.scp"), targetFolder, QStringLiteral("update.scp"));
  } catch (const CabFileError& e) {
    ShowMessage(texts.msg(2, QStringLiteral("Unable to open update information file")) + QStringLiteral("\n\n") +
                e.description);
    return false;
  }
  if (!extracted) {
    ShowMessage(texts.msg(2, QStringLiteral("Unable to open update information file")));
    return false;
  }
  scriptPath = QDir(LocalPath(targetFolder)).filePath(QStringLiteral("update.scp"));
  return true;
}

void frmMain::ShowAndHold() {
  cmdInstall->setEnabled(false);
  cmdCancel->setEnabled(false);
  show();
  QCoreApplication::processEvents();
  // The events processed just before let the window paint. The default 2000 ms becomes 2.0 seconds
  // here, and Delay turns it back into 2000 ms.
  Delay(start_.holdMs / 1000.0);
  cmdInstall->setEnabled(true);
  cmdCancel->setEnabled(true);
}

// Alternates between handling events and a 10 ms sleep, so the window stays responsive without
// keeping the processor busy. User input is handled too, so the close box works during the wait.
// Zero seconds returns at once.
void frmMain::Delay(double nSecs) {
  QDeadlineTimer until(static_cast<qint64>(nSecs * 1000));
  while (!until.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
}

void frmMain::cmdInstall_Click() {
  // The caption is the only record of which role the button has, so this text must be fetched
  // exactly as it is where the caption is set below.
  if (cmdInstall->text() == texts.msg(20, QStringLiteral("&Close"))) {
    RestartProgram();
    close();
    return;
  }
  // Tested again because the window may have been open for a long time since Load. The buttons are
  // still enabled here, so the user can try again.
  if (!CanWriteFolder(targetFolder)) {
    ShowMessage(QStringLiteral("Unable to write to ") + targetFolder + QLatin1Char('.'));
    return;
  }
  cmdInstall->setEnabled(false);
  cmdCancel->setEnabled(false);
  UpdateScript run(cab, targetFolder, texts, *this);
  run.faults = faults;
  lastRun = run.Run(scriptPath);
  cmdInstall->setEnabled(true);
  // The script could not be opened: the caption stays Install, and the user may retry or cancel.
  if (!lastRun.opened) {
    cmdCancel->setEnabled(true);
    return;
  }
  cmdInstall->setText(texts.msg(20, QStringLiteral("&Close")));
  cmdCancel->setEnabled(false);
}

void frmMain::cmdCancel_Click() {
  RestartProgram();
  close();
}

void frmMain::RestartProgram() {
  // Without a program name or a start function there is nothing to restart, and the callers simply
  // go on to close the window.
  if (programToRestart.isEmpty() || !start_.startProgram) return;
  start_.startProgram(programToRestart);  // a failure to start is not reported
}

void frmMain::SetStatus(const QString& text) {
  StatusBar->showMessage(text);
  // Repaints during a run but leaves mouse and key events queued, so a click cannot enter a
  // handler in the middle of the update.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void frmMain::SetExplanation(const QString& text) {
  Label1->setText(text);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The tl:: prefix is needed, because this member hides the free function of the same name.
void frmMain::ShowMessage(const QString& text) { tl::ShowMessage(text, vbOKOnly, Title()); }

}  // namespace tl::updater
