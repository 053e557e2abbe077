#pragma once
// What the test-set wizard's three pages share: the frame with its web view, the command a page
// link or button asks for, and the showing of a page written from its template; and the answer
// to a page's date button, which the wizard and the manager share.
//
// User-interface thread only.

#include "shared/ui/WebView.h"

#include <QString>
#include <QStringList>

#include <functional>

class QDialog;

namespace tl {

// Titles page, gives it fixed size width x height and fills it with a frame holding the web view
// "WebBrowser1", whose commands go to handle. The frame is the view's parent widget.
WebView* BuildWizardPage(QDialog* page, const QString& title, int width, int height,
                         std::function<void(const QString&, const FormFields&)> handle);

// The command of a page link (address) or of a page button, which writes its command into the
// form's field "x": its words split at the dots after "tl.", empty when it is none of the page's.
QStringList WizardPageCommand(const QString& address, const FormFields& fields);

// A name inside a link: percent-encoded with its dots (which separate the arguments), and
// encoded once more because the view decodes the address before it hands the command over.
QString WizardLinkArg(const QString& s);

// A text as a JavaScript string literal that cannot end the script or the string.
QString JsStringLiteral(const QString& s);

// Answers a page's date button, which wrote its command into the form's field "x": empties "x"
// (so that a later Save or Next stores the form instead of asking again) and, unless date is
// empty, writes date into the field named field.
void AnswerDateButton(WebView* view, const QString& field, const QString& date);

// Writes html to the page file path and shows it in view; with bRefresh a view already showing
// that file reloads it.
void ShowWizardPage(WebView* view, const QString& path, const QString& html, bool bRefresh);

}  // namespace tl
