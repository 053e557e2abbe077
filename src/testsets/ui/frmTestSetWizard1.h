#pragma once
// Page 1 of the test-set wizard, opened from the test-set menu on one test-set database: the
// categories with how many of their sets are configured and when they last ran, the data source
// the sets run against, and links ("tl." + word) to change the data source, configure a category
// (page 2), run one category or all of them between "Begin" and "End", hand over to the manager
// ("Advanced") and close.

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

class frmTestSetWizard1 : public DialogForm {
  Q_OBJECT

 public:
  // How a batch of the wizard ended.
  enum class RunResult { NothingToRun, BeginFailed, Completed, Failed, Cancelled };

  explicit frmTestSetWizard1(QWidget* parent = nullptr);
  ~frmTestSetWizard1() override;

  // args: the main window's connection, its table (not used), the database tag ("stock" or
  // "stock!" the stock database, a file name in the user's test-set folder, a path with "/" as
  // it is), the main window.
  bool Initialize(const std::vector<Variant>& args) override;
  // Builds the page anew from the database; bRefresh reloads the shown page instead of
  // navigating. False (after the message) when there is no category to show.
  Q_INVOKABLE bool LoadTestSetCategories(bool bRefresh);
  // Asks for the data database named by the control value "Database" (a bare name lies beside the
  // test-set database) and takes the connection the main window then has.
  void OpenDataSource();
  // A link of the page, with the fields of its form.
  void HandleCommand(const QString& address, const FormFields& fields);
  // The ready sets of category (all categories but those starting "Control" when empty), framed
  // by the sets "Begin" and "End" of "Control", with the stand-alone status window.
  RunResult RunReadyTestSets(const QString& category);
  // Calls refreshTableList; page 2 asks for it after a single run.
  Q_INVOKABLE void RefreshTableList();

  QString PageHtml() const { return pageHtml_; }
  QString PagePath() const;

  // Ways out of the page; the program's by default, tests put recorders or answers here.
  std::function<void(const QString& form, const QString& tag)> doForm;
  std::function<std::shared_ptr<ado::Connection>(const QString& path)> openDB;
  std::function<void()> showMainWindow;
  // Lists the tables of the main window's database anew, so that the result tables of a run show.
  std::function<void()> refreshTableList;
  // Shows a dialog of the page (the data-source dialog, modal; page 2, not).
  std::function<void(QDialog& dialog, bool modal)> showDialog;

  bool bSkipMainWindow = false;
  std::shared_ptr<ado::Connection> oConn, tConn;
  QString TestSetDBName, TestSetDBPath, DatabasePath;
  WebView* WebBrowser1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QString CategoryRow(const QString& category);

  QPointer<frmMain> parentForm_;
  QString page_, pageHtml_;
  QString catRow_, catConfigured_, catNotConfigured_, catConfigure_, catRun_;
};

}  // namespace tl
