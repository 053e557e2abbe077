/*
 * Shows a page file through whichever preview function sits in one shared slot, or in a plain
 * modal browser dialog while that slot is empty, with the choice made anew on each call.
 */
#include "testsets/ui/HtmlPreview.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace tl {

namespace {

// Built on first use, so the slot can be reached even during static initialisation.
HtmlPreviewFunction& Installed() {
  static HtmlPreviewFunction preview;
  return preview;
}

void PlainPreview(QWidget* owner, const QString& pageFile, const QString& caption) {
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("HtmlPreview"));
  dialog.setWindowTitle(caption);
  auto* layout = new QVBoxLayout(&dialog);
  auto* browser = new QTextBrowser(&dialog);
  // Links on the page are not followed: the preview only shows it.
  browser->setOpenLinks(false);
  browser->setSource(QUrl::fromLocalFile(pageFile));
  layout->addWidget(browser);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(720, 560);
  dialog.exec();
}

}  // namespace

HtmlPreviewFunction SetHtmlPreview(HtmlPreviewFunction preview) {
  // A moved-from std::function has unspecified content, so the slot must be assigned right after
  // the move.
  HtmlPreviewFunction before = std::move(Installed());
  Installed() = std::move(preview);
  return before;
}

void ShowHtmlPreview(QWidget* owner, const QString& pageFile, const QString& caption) {
  if (Installed()) Installed()(owner, pageFile, caption);
  else PlainPreview(owner, pageFile, caption);
}

}  // namespace tl
