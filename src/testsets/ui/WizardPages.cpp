/*
 * Builds the window around a wizard page's web view, carries the page's clicks back as command
 * words and writes answers into the page by script. A page goes to a file first and is loaded from
 * there. Its links and buttons return through the view's CommandRequested signal, with an address
 * and the form's fields, and WizardPageCommand picks the command from the two.
 */
#include "testsets/ui/WizardPages.h"

#include "shared/TaggedFile.h"
#include "testsets/ParameterForm.h"
#include "testsets/ui/frmTestSetMain.h"

#include <QDialog>
#include <QGroupBox>
#include <QUrl>
#include <QVBoxLayout>

namespace tl {

WebView* BuildWizardPage(QDialog* page, const QString& title, int width, int height,
                         std::function<void(const QString&, const FormFields&)> handle) {
  page->setWindowTitle(title);
  page->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* outer = new QVBoxLayout(page);
  auto* frameMain = new QGroupBox(page);
  auto* inner = new QVBoxLayout(frameMain);
  auto* view = new WebView(frameMain);
  view->setObjectName(QStringLiteral("WebBrowser1"));
  inner->addWidget(view);
  outer->addWidget(frameMain);
  page->setFixedSize(width, height);
  QObject::connect(view, &WebView::CommandRequested, page, std::move(handle));
  return view;
}

QStringList WizardPageCommand(const QString& address, const FormFields& fields) {
  QString command = address;
  const QString x = ReadFormField(fields, QStringLiteral("x"));
  // The form's field wins over the address only when it begins with "tl.", in either case; other
  // text in x leaves the address in force.
  if (x.startsWith(QLatin1String("tl."), Qt::CaseInsensitive)) command = x;
  return PageLinkCommand(command, QStringLiteral("tl."));
}

QString WizardLinkArg(const QString& s) {
  // "a.b" becomes "a%2Eb" in the inner pass and "a%252Eb" in the outer one; a single decoding
  // gives "a%2Eb", still without a bare dot.
  return QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(QUrl::toPercentEncoding(s, {}, "."))));
}

QString JsStringLiteral(const QString& s) {
  QString out = QStringLiteral("\"");
  for (const QChar c : s) {
    if (c == u'\\' || c == u'"') out += u'\\';
    if (c.unicode() < 0x20 || c == u'<' || c == u'>') out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    else out += c;
  }
  return out + u'"';
}

void AnswerDateButton(WebView* view, const QString& field, const QString& date) {
  QString script = QStringLiteral("(function(){var x=document.getElementsByName('x');if(x.length)x[0].value='';");
  if (!date.isEmpty())
    script += QStringLiteral("var e=document.getElementsByName(%1);if(e.length)e[0].value=%2;")
                  .arg(JsStringLiteral(field), JsStringLiteral(date));
  view->runJavaScript(script + QStringLiteral("})();"));
}

void ShowWizardPage(WebView* view, const QString& path, const QString& html, bool bRefresh) {
  WriteTextFile(path, html, false);
  if (bRefresh && view->url() == QUrl::fromLocalFile(path)) view->reload();
  else view->setUrl(QUrl::fromLocalFile(path));
}

}  // namespace tl
