#pragma once
// The About box: the program's title, its artwork, the version with the build date of the program
// file, a closing line, and three commands: Close, Contact (the contact web page in the user's
// browser) and Updates (closes the box; the About command then runs the online update check).
//
// Ctrl + left click on Updates lowers the revision the program reports (AppRevision, the program
// variable %app.revision%) by one and sets bForceUpdateOffer, which changes the update window's
// Download command; the click itself then also acts as Updates. Both hold until the program ends,
// so each such click lowers the revision once more.
//
// Opened by name ("frmAbout") through the form factory, modal. User-interface thread only.

#include <QString>

#include <functional>
#include <vector>

#include "shared/ui/FormRegistry.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace tl {

// True when the last About box was left with its Updates button; the About command clears it
// before it opens the box and reads it afterwards.
extern bool bAboutUpdates;
// Read by the update window's Download command: start the updater without downloading the
// cabinet first.
extern bool bForceUpdateOffer;

class frmAbout : public DialogForm {
  Q_OBJECT

 public:
  explicit frmAbout(QWidget* parent = nullptr);

  // Captions of the current language, the title, the version line and the closing line; always
  // true. args are not used.
  bool Initialize(const std::vector<Variant>& args) override;
  bool Initialize() { return Initialize(std::vector<Variant>()); }

  // The date part of the program file's modification time in the short date format; empty when
  // there is no such file (see BuildDateOf).
  QString BuildDate() const;

  // Event handlers.
  void cmdDone_Click();
  void cmdContact_Click();
  void cmdUpdates_Click();
  // The mouse-button event of cmdUpdates: button 1 (left) with shift state 2 (Ctrl alone) lowers
  // AppRevision by one and sets bForceUpdateOffer.
  void cmdUpdates_MouseDown(int Button, int Shift);

  // ---- Controls ----
  QGroupBox* FrameMain = nullptr;  // its title is the version line
  QLabel* Picture2 = nullptr;
  QGroupBox* Frame3 = nullptr;
  QLabel* lblReg1 = nullptr;       // the closing line (lblReg(1))
  QGroupBox* Frame2 = nullptr;
  QPushButton* cmdDone = nullptr;
  QPushButton* cmdContact = nullptr;
  QPushButton* cmdUpdates = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The file whose modification date the About box shows: "brivex" (the main program) in the folder
// of the running program's own file.
QString MainProgramFile();

// The date part of file's modification time in the system's short date format; empty when the
// file does not exist.
QString BuildDateOf(const QString& file);

// "Version " (message 433) + major.minor.revision + " (" + build date + ") ".
QString AboutVersionLine(const QString& buildDate);

// Opens a web address in the user's browser; the About box's Contact goes through it. Tests
// install a recorder. An empty function restores the desktop's browser. Returns the previous one.
using AddressOpener = std::function<void(const QString& address)>;
AddressOpener SetAddressOpener(AddressOpener opener);
void OpenAddress(const QString& address);

// Registers the About box with the form factory under "frmAbout".
void RegisterAboutForm();

}  // namespace tl
