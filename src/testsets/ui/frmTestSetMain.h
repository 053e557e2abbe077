#pragma once
// The start page: a small window over one test-set database that lists its sets not yet
// configured and those configured, with links ("sv." + word) that run all stock test sets in the
// manager, open the manager to configure them or one of them, go back to the main window, or end
// the program. Opened from the command line as "frmTestSetMain=<tag>".

#include "shared/ui/FormRegistry.h"
#include "shared/ui/WebView.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace tl {

namespace ado {
class Connection;
}
class frmMain;

class frmTestSetMain : public DialogForm {
  Q_OBJECT

 public:
  explicit frmTestSetMain(QWidget* parent = nullptr);
  ~frmTestSetMain() override;

  // args: the main window's connection and table (not used), the database tag ("stock" and
  // "stock!" the stock database, any other text a file in the user's test-set folder, a path with
  // "/" as it is), the main window. False (after the message) when the database cannot be opened.
  bool Initialize(const std::vector<Variant>& args) override;
  // The page's text as last written, and its file.
  QString PageHtml() const { return pageHtml_; }
  QString PagePath() const;
  // A navigation of the page: true when it was a command (and so must not load).
  bool HandleNavigation(const QString& address);

  // Ways out of the window; the program's by default, tests put recorders here.
  std::function<void(const QString& form, const QString& tag)> doForm;
  std::function<void(const QString& key)> selectInManager;
  std::function<void()> exitProgram;
  std::function<void()> showMainWindow;

  bool bSkipMainWindow = true;
  std::shared_ptr<ado::Connection> tConn;
  WebView* WebBrowser1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPage();
  void Unload();
  // Puts the page in front of the main window once the events queued now have run.
  void BringToFront();

  QPointer<frmMain> parentForm_;
  QString pageHtml_;
};

// The database file a start-page or wizard tag names: "stock" and "stock!" (exactly) the stock
// database; any other tag as it is.
QString TestSetDBFileOfTag(const QString& tag);
// Where that file is looked for: a name with "/" as it is, else in the user's test-set folder.
QString TestSetDBPathOfTag(const QString& tag);
// The command of a page link when the address is one: the text after prefix, which must begin the
// last path segment of the address (any letter case), percent escapes decoded; else empty.
QStringList PageLinkCommand(const QString& address, const QString& prefix);

// Registers the start page ("frmTestSetMain"), the wizard's windows, the text editor and the HTML
// preview ("frmBrowseHtml", also installed as the editors' Preview) under their form names.
void RegisterTestSetWizard();

}  // namespace tl
