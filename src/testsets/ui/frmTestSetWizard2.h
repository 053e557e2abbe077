#pragma once
// Page 2 of the test-set wizard: the test sets of one category with their state and last run,
// and links to configure one (page 3), run one on its own, or go back to page 1 ("Next").

#include "shared/ui/FormRegistry.h"
#include "shared/ui/WebView.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace tl {

namespace ado {
class Connection;
}

class frmTestSetWizard2 : public DialogForm {
  Q_OBJECT

 public:
  explicit frmTestSetWizard2(QWidget* parent = nullptr);
  ~frmTestSetWizard2() override;

  // args: the data connection, the test-set connection, the category, page 1. Always true.
  bool Initialize(const std::vector<Variant>& args) override;
  // Builds the page anew; bRefresh reloads the shown page. False when the category has no sets.
  Q_INVOKABLE bool LoadTestSetsForCategory(bool bRefresh);
  void HandleCommand(const QString& address, const FormFields& fields);
  // Runs set id on its own (not framed by "Begin" and "End"); true when it ran to its end.
  bool RunSingleTestSet(const QString& name, long long id);

  QString PageHtml() const { return pageHtml_; }
  QString PagePath() const;

  // Shows page 3 (not modal); tests replace it.
  std::function<void(QDialog& dialog)> showDialog;
  // Lists the main window's tables anew after a run (through page 1 by default).
  std::function<void()> refreshTableList;

  std::shared_ptr<ado::Connection> oConn, tConn;
  QString Category;
  WebView* WebBrowser1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QPointer<QWidget> parentForm_;
  QString page_, pageHtml_;
  QString row_, configured_, notConfigured_, disabled_, configure_, run_;
};

}  // namespace tl
