#pragma once
// The HTML preview of a page file (the editor's Preview): modal, owned by the window that asks.
// The program's preview window installs itself with SetHtmlPreview; until one is installed a plain
// browser dialog shows the page. Tests install their own to see what would be shown.

#include <QString>

#include <functional>

class QWidget;

namespace tl {

using HtmlPreviewFunction = std::function<void(QWidget* owner, const QString& pageFile, const QString& caption)>;

// Replaces the preview (an empty function restores the plain dialog); returns the one before.
HtmlPreviewFunction SetHtmlPreview(HtmlPreviewFunction preview);

void ShowHtmlPreview(QWidget* owner, const QString& pageFile, const QString& caption);

}  // namespace tl
