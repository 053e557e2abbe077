#include "shared/ui/frmAuditTrailComment.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/ui/FormControls.h"
#include "shared/ui/WindowPlacement.h"

namespace tl {

QString CommentDialogResult;

namespace {
const QString kErase = QStringLiteral("@erasecomment");
}  // namespace

frmAuditTrailComment::frmAuditTrailComment(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAuditTrailComment"));
  setWindowTitle(QStringLiteral("Comment"));
  CommentDialogResult.clear();

  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  txtComment = new QPlainTextEdit(Frame1);
  txtComment->setObjectName(QStringLiteral("txtComment"));
  // Tab stops every 13 dialog units: about three and a quarter average characters.
  txtComment->setTabStopDistance(QFontMetricsF(txtComment->font()).averageCharWidth() * 13.0 / 4.0);
  (new QVBoxLayout(Frame1))->addWidget(txtComment);

  auto button = [this](const char* name, const char* caption, const char* tip) {
    auto* b = new QPushButton(QString::fromLatin1(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromLatin1(tip));
    b->setAutoDefault(false);
    return b;
  };
  cmdSave = button("cmdSave", "&Save", "Save changes");
  cmdClear = button("cmdClear", "C&lear", "Erase content");
  cmdCancel = button("cmdCancel", "&Cancel", "Cancel changes");
  cmdShowSpecial = button("cmdShowSpecial", "Show Spaces", "Highlight spaces with underscores");
  cmdShowSpecial->setVisible(false);

  LayOutBesideButtons(this, Frame1, {cmdSave, cmdClear, cmdCancel, cmdShowSpecial});
  resize(TwipsToPixels(9795), TwipsToPixels(4890));
  RestoreFormPosition(this);
  RestoreFormSize(this);

  connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
  connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  connect(cmdShowSpecial, &QPushButton::clicked, this, [this] { cmdShowSpecial_Click(); });
}

frmAuditTrailComment::~frmAuditTrailComment() = default;

void frmAuditTrailComment::cmdSave_Click() {
  const QString text = txtComment->toPlainText();
  CommentDialogResult = text.isEmpty() ? kErase : text;
  accept();
}

void frmAuditTrailComment::cmdClear_Click() { txtComment->clear(); }

void frmAuditTrailComment::cmdCancel_Click() { reject(); }

void frmAuditTrailComment::cmdShowSpecial_Click() {
  QString text = txtComment->toPlainText();
  if (text.contains(QLatin1Char(' ')))
    text.replace(QLatin1Char(' '), QLatin1Char('_'));
  else
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
  txtComment->setPlainText(text);
}

void frmAuditTrailComment::done(int result) {
  if (!isMinimized() && !isMaximized()) {
    SaveFormPosition(this);
    SaveFormSize(this);
  }
  QDialog::done(result);
}

std::optional<QString> EditCommentText(QWidget* owner, const QString& caption, const QString& text) {
  frmAuditTrailComment dialog(owner ? owner->window() : nullptr);
  dialog.Frame1->setTitle(caption);
  dialog.txtComment->setPlainText(text);
  PositionForm(&dialog, 0, nullptr);
  dialog.exec();
  if (CommentDialogResult.isEmpty()) return std::nullopt;
  if (CommentDialogResult == kErase) return QString();
  return CommentDialogResult;
}

}  // namespace tl
