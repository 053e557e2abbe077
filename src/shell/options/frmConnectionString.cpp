/*
 * Builds a small modal editor for one connection string, with a button that tries the string out.
 * The caller puts the text in with SetConnectionString, runs the dialog and may read
 * ConnectionString() afterwards; OK and Cancel differ only in the dialog result. Each test
 * overwrites LastTestOK and LastTestReport.
 */
#include "shell/options/frmConnectionString.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shell/options/OptionsConnection.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

frmConnectionString::frmConnectionString(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmConnectionString"));
  setWindowTitle(GetMessageText(-1, QStringLiteral("Connection String")));
  auto* v = new QVBoxLayout(this);
  txtConnection = new QPlainTextEdit(this);
  txtConnection->setObjectName(QStringLiteral("txtConnection"));
  lblResult = new QLabel(this);
  lblResult->setObjectName(QStringLiteral("lblResult"));
  lblResult->setWordWrap(true);
  // Lets the user mark the report with the mouse and copy it.
  lblResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QHBoxLayout();
  cmdTest = new QPushButton(GetMessageText(-1, QStringLiteral("&Test")), this);
  cmdTest->setObjectName(QStringLiteral("cmdTest"));
  cmdOK = new QPushButton(GetMessageText(-1, QStringLiteral("OK")), this);
  cmdOK->setObjectName(QStringLiteral("cmdOK"));
  cmdCancel = new QPushButton(GetMessageText(-1, QStringLiteral("&Cancel")), this);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  buttons->addWidget(cmdTest);
  buttons->addStretch(1);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  v->addWidget(txtConnection, 1);
  v->addWidget(lblResult);
  v->addLayout(buttons);
  resize(560, 240);
  connect(cmdTest, &QPushButton::clicked, this, &frmConnectionString::cmdTest_Click);
  connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Runs last, when all the controls it may have to deal with exist.
  LocalizeShellForm(this);
}

void frmConnectionString::SetConnectionString(const QString& text) { txtConnection->setPlainText(text); }

// A connection string is one line; line breaks typed or pasted into the box are not part of it.
QString frmConnectionString::ConnectionString() const {
  // Breaks are removed, not replaced by a space, so a value wrapped in the middle joins up again:
  // "Data Sou", a line break and "rce=x" give "Data Source=x".
  QString text = txtConnection->toPlainText();
  text.replace(QLatin1Char('\r'), QString());
  text.replace(QLatin1Char('\n'), QString());
  return text.trimmed();
}

void frmConnectionString::cmdTest_Click() {
  // The test gets the cleaned one-line text, not the raw contents of the box. It also fills
  // LastTestReport, which the label and the message box below then both show.
  LastTestOK = TestConnectionString(ConnectionString(), LastTestReport);
  lblResult->setText(LastTestReport);
  (void)CurrentMessageSink().Show(LastTestReport, vbOKOnly | (LastTestOK ? vbInformation : vbCritical),
                                  windowTitle());
}

}  // namespace tl
