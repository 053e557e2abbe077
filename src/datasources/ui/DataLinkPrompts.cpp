#include "datasources/ui/DataLinkPrompts.h"

#include "shared/AppGlobals.h"
#include "shell/options/frmConnectionString.h"

#include <QPlainTextEdit>

namespace tl {

std::optional<QString> DataLinks::PromptNew() {
  frmConnectionString editor(owner_.data());
  editor.setWindowTitle(GetMessageText(-1, QStringLiteral("New Database Link")));
  // A new user meets an empty box: say what goes in it.
  editor.txtConnection->setPlaceholderText(
      GetMessageText(-1, QStringLiteral("A connection string, for example DSN=Payroll or "
                                        "DRIVER={MariaDB Unicode};SERVER=host;DATABASE=books;UID=user")));
  if (editor.exec() != QDialog::Accepted) return std::nullopt;
  const QString text = editor.ConnectionString();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

bool DataLinks::PromptEdit(QString& connectionString) {
  frmConnectionString editor(owner_.data());
  editor.SetConnectionString(connectionString);
  if (editor.exec() != QDialog::Accepted) return false;
  // An emptied box is no link: saving it would wipe the link's text.
  const QString text = editor.ConnectionString();
  if (text.isEmpty()) return false;
  connectionString = text;
  return true;
}

}  // namespace tl
