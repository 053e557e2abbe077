#pragma once
// Page 3 of the test-set wizard: one test set's required tables and fields, mapped by their links,
// and its parameters in the page's form. "Next" stores the form, "Previous" closes without
// storing; both rebuild page 2.

#include "shared/ui/FormRegistry.h"
#include "shared/ui/WebView.h"
#include "testsets/ParameterForm.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace tl {

namespace ado {
class Connection;
}
namespace ts {
class clsTestSet;
}

class frmTestSetWizard3 : public DialogForm {
  Q_OBJECT

 public:
  explicit frmTestSetWizard3(QWidget* parent = nullptr);
  ~frmTestSetWizard3() override;

  // args: the data connection, the test-set connection, the set's name and ID, page 2. True also
  // when the set could not be opened (the page then stays empty).
  bool Initialize(const std::vector<Variant>& args) override;
  // Opens the set anew and shows its page; false (after the message) when it does not open.
  bool LoadTestSet();
  void HandleCommand(const QString& address, const FormFields& fields);
  // The run state shown: "Ready", or why the set cannot run.
  QString RunStatus() const;

  QString PageHtml() const { return pageHtml_; }
  QString PagePath() const;

  // The pickers; tests put their answers here.
  std::function<QString(const QString& caption, const QString& current)> pickTable;
  std::function<QString(const QString& table, const QString& caption, const QString& fieldType, const QString& current)> pickField;
  std::function<QString(const QString& current)> pickDate;

  std::shared_ptr<ado::Connection> oConn, tConn;
  std::shared_ptr<ts::clsTestSet> testSet;
  QString tsName;
  long long tsID = -1;
  WebView* WebBrowser1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void GetDate(const QString& input, const FormFields& fields);

  QPointer<QWidget> parentForm_;
  QString pageHtml_;
};

}  // namespace tl
