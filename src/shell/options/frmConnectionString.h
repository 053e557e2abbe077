#pragma once
// The connection-string editor: shows a connection string for editing and tests it. It stands
// in for the system's data-link dialog, which offered the same for an existing connection: the
// string can be changed and tried, and the caller decides what, if anything, it takes from it.
//
// Test opens a separate connection with the typed string and closes it again; the open database
// is never touched. Its outcome goes to an information box (success) or an error box (failure),
// and stays readable in LastTestReport for callers and tests.
//
// User-interface thread only.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tl {

class frmConnectionString : public QDialog {
  Q_OBJECT

 public:
  explicit frmConnectionString(QWidget* owner = nullptr);

  void SetConnectionString(const QString& text);
  QString ConnectionString() const;

  // The outcome of the last Test: whether the connection opened, and the text shown.
  bool LastTestOK = false;
  QString LastTestReport;

  QPlainTextEdit* txtConnection = nullptr;
  QLabel* lblResult = nullptr;
  QPushButton* cmdTest = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;

 public slots:
  void cmdTest_Click();
};

}  // namespace tl
