#pragma once
// The HTML preview: one page (a file the caller wrote, or any address) in a web view, with Copy,
// which puts the whole page on the clipboard, and Close. A sizable window that remembers its size
// and place under its name "frmBrowseHtml" in "WindowPos" between uses; the caller sets the
// caption (the test-set editor's Preview puts the set's name there).

#include "shared/ui/FormRegistry.h"
#include "shared/ui/WebView.h"

class QGroupBox;
class QPushButton;

namespace tl {

class frmBrowseHtml : public DialogForm {
  Q_OBJECT

 public:
  explicit frmBrowseHtml(QWidget* parent = nullptr);

  // (url): a file path or an address. Restores the remembered size and place and loads the page;
  // always true (a page that cannot load shows the web view's own error page).
  bool Initialize(const std::vector<Variant>& args) override;

  // Selects the whole page and copies it (text and HTML) to the clipboard, emptied first; the
  // selection is taken away again. True when the copy reached the clipboard within waitMs.
  bool CopyPage(int waitMs = 3000);

  WebView* WebBrowser1 = nullptr;
  QGroupBox* frameButtons = nullptr;
  QPushButton* cmdCopy = nullptr;
  QPushButton* cmdCancel = nullptr;

 protected:
  void done(int result) override;
};

// The address Initialize loads for a path or address: a text with a scheme ("http:", "file:")
// as it is, anything else as a local file.
QUrl BrowseHtmlAddress(const QString& pathOrUrl);

// Shows the page at path in a new preview window, modal and owned by owner, with caption as its
// title (left at "Browse" when empty); returns when the user has closed it.
void PreviewHtmlPage(QWidget* owner, const QString& path, const QString& caption);

// Files the preview under its name "frmBrowseHtml" for NewFormByName.
void RegisterBrowseHtmlForm();

}  // namespace tl
