#include "automation/ui/ScriptInputDialog.h"

#include "automation/ScriptHost.h"
#include "shared/Log.h"
#include "shell/startup/MessageBoxSink.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tl {

namespace {

// A prompt wraps within this width (pixels), so that the box stays well inside a 1280x800 screen
// whatever a script asks; a short one keeps the box at its minimum width.
constexpr int kPromptWidth = 480;
constexpr int kMinimumWidth = 360;

}  // namespace

ScriptInputDialog::ScriptInputDialog(const QString& prompt, const QString& title, const QString& def, QWidget* owner)
    : QDialog(owner) {
  setObjectName(QStringLiteral("frmInputBox"));
  setWindowTitle(MaskPasswords(title));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  lblPrompt = new QLabel(MaskPasswords(prompt), this);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  lblPrompt->setTextFormat(Qt::PlainText);
  lblPrompt->setWordWrap(true);
  lblPrompt->setMaximumWidth(kPromptWidth);
  txtAnswer = new QLineEdit(def, this);
  txtAnswer->setObjectName(QStringLiteral("txtAnswer"));
  txtAnswer->setAccessibleName(lblPrompt->text());
  lblPrompt->setBuddy(txtAnswer);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(lblPrompt);
  layout->addWidget(txtAnswer);
  layout->addWidget(buttons);
  setMinimumWidth(kMinimumWidth);
  // The default text selected, so that typing replaces it.
  txtAnswer->selectAll();
  txtAnswer->setFocus();
}

std::optional<QString> ScriptInputDialog::Ask() {
  // In front of its owner, with the focus, before its loop starts (as the message boxes).
  show();
  raise();
  activateWindow();
  if (exec() != QDialog::Accepted) return std::nullopt;
  return txtAnswer->text();
}

void InstallScriptInputBox() {
  SetScriptInputBox([](const QString& prompt, const QString& title, const QString& def) {
    ScriptInputDialog box(prompt, title, def, MessageBoxOwner());
    return box.Ask();
  });
}

}  // namespace tl
