#pragma once
// The small modal dialog in which the user edits one multi-line text: the comment or description
// of a table in the audit trail, or a value of the one-record view. The caller sets the group
// caption and the text, shows it and reads the answer from CommentDialogResult.
//
// User-interface thread only.

#include <QDialog>
#include <QString>

#include <optional>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace tl {

// The answer of the last comment dialog: empty when cancelled (or closed), "@erasecomment" when
// saved with an empty text, else the text saved. Emptied as a dialog is made.
extern QString CommentDialogResult;

class frmAuditTrailComment : public QDialog {
  Q_OBJECT

 public:
  explicit frmAuditTrailComment(QWidget* parent = nullptr);
  ~frmAuditTrailComment() override;

  void cmdSave_Click();
  void cmdClear_Click();
  void cmdCancel_Click();
  // Blanks become "_" while the text has any; otherwise every "_" becomes a blank.
  void cmdShowSpecial_Click();

  QGroupBox* Frame1 = nullptr;
  QPlainTextEdit* txtComment = nullptr;
  QPushButton* cmdSave = nullptr;
  QPushButton* cmdClear = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdShowSpecial = nullptr;

 protected:
  void done(int result) override;
};

// Shows the dialog with caption over text, centred on the screen and modal to owner; the new
// text, or nothing when the user cancelled. A save of the empty text answers "".
std::optional<QString> EditCommentText(QWidget* owner, const QString& caption, const QString& text);

}  // namespace tl
