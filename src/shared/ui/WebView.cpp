#include "shared/ui/WebView.h"

#include <QMetaObject>

namespace tl {

namespace {

QString DecodeFormPart(QByteArray part) {
  part.replace('+', ' ');
  return QUrl::fromPercentEncoding(part);
}

}  // namespace

bool IsCommandUrl(const QUrl& url) {
  // setHtml() loads its text as a data: address; any page with a command link in it would
  // otherwise be taken for a command and never shown.
  if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) return false;
  return QUrl::fromPercentEncoding(url.toEncoded()).contains(QLatin1String("tl."), Qt::CaseInsensitive);
}

QString CommandAddress(const QUrl& url) {
  return QUrl::fromPercentEncoding(url.adjusted(QUrl::RemoveQuery).toEncoded());
}

FormFields CommandFields(const QUrl& url) {
  FormFields fields;
  const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
  for (const QByteArray& part : query.split('&')) {
    if (part.isEmpty()) continue;
    const qsizetype eq = part.indexOf('=');
    if (eq < 0)
      fields.append({DecodeFormPart(part), QString()});
    else
      fields.append({DecodeFormPart(part.left(eq)), DecodeFormPart(part.mid(eq + 1))});
  }
  return fields;
}

WebPage::WebPage(QObject* parent) : QWebEnginePage(parent) {}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (!IsCommandUrl(url)) {
    if (isMainFrame && BeforeNavigate && BeforeNavigate(url)) {
      emit NavigationTakenOver();
      return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
  }
  if (isMainFrame) emit NavigationTakenOver();
  const QString address = CommandAddress(url);
  const FormFields fields = CommandFields(url);
  // Handlers often load the next page; starting a navigation from inside this decision is not
  // safe, so the command goes out once the refusal is done.
  QMetaObject::invokeMethod(
      this, [this, address, fields]() { emit CommandRequested(address, fields); }, Qt::QueuedConnection);
  return false;
}

WebView::WebView(QWidget* parent) : QWebEngineView(parent), page_(new WebPage(this)) {
  setPage(page_);
  connect(page_, &WebPage::CommandRequested, this, &WebView::CommandRequested);
  connect(page_, &WebPage::NavigationTakenOver, this, [this] {
    takenOver_ = true;
    if (Tag == QLatin1String("svBusy")) Tag = QStringLiteral("svDone");
  });
  connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
    const bool refusedLoad = takenOver_ && !ok;
    takenOver_ = false;
    if (refusedLoad || !Tag.startsWith(QLatin1String("sv"))) return;
    const QString failed = QStringLiteral("svError: ") + page()->requestedUrl().toString();
    if (!ok)
      Tag = failed;
    else if (Tag != failed)  // the browser's own error page for the address that failed
      Tag = QStringLiteral("svDone");
  });
}

}  // namespace tl
