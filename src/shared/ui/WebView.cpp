#include "shared/ui/WebView.h"

#include "shared/BuildTree.h"
#include "shared/ProgramModule.h"
#include "shared/ui/webengine/WebEngineApi.h"

#include <QLabel>
#include <QMetaObject>
#include <QVBoxLayout>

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

QString WebEngineModulePath() {
  return ProgramModulePath("TL_WEB_ENGINE_MODULE", QStringLiteral("libtl_web_engine.so"), BuildTreeWebEngineModule());
}

class WebView::HostLink final : public webengine::Host {
 public:
  explicit HostLink(WebView* view) : view_(view) {}
  bool AcceptNavigation(const QUrl& url, bool isMainFrame) override { return view_->AcceptNavigation(url, isMainFrame); }
  void LoadStarted() override { emit view_->loadStarted(); }
  void LoadFinished(bool ok) override { view_->Finished(ok); }
  void TitleChanged(const QString& title) override { emit view_->titleChanged(title); }
  void UrlChanged(const QUrl& url) override { emit view_->urlChanged(url); }

 private:
  WebView* view_;
};

WebView::WebView(QWidget* parent) : QWidget(parent), host_(std::make_unique<HostLink>(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  const ProgramModuleFunction& module = LoadProgramModule(WebEngineModulePath(), webengine::kCreateViewSymbol,
                                                          QStringLiteral("the web engine module"));
  if (module.function) {
    const auto create = reinterpret_cast<webengine::CreateViewFunction>(module.function);
    engine_ = create(webengine::kApiVersion, this, host_.get());
    if (!engine_) engineError_ = QStringLiteral("the web engine module is of another version");
  } else {
    engineError_ = module.error;
  }
  if (engine_) {
    layout->addWidget(engine_->Widget());
    setFocusProxy(engine_->Widget());
    return;
  }
  noEngine_ = new QLabel(QStringLiteral("The web view cannot be shown: ") + engineError_, this);
  noEngine_->setObjectName(QStringLiteral("WebViewUnavailable"));
  noEngine_->setWordWrap(true);
  noEngine_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  noEngine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(noEngine_);
}

WebView::~WebView() {
  // The engine's view goes first: what it reports while it is taken down reaches no half-gone host.
  delete engine_;
  engine_ = nullptr;
}

bool WebView::AcceptNavigation(const QUrl& url, bool isMainFrame) {
  if (!IsCommandUrl(url)) {
    if (isMainFrame && BeforeNavigate && BeforeNavigate(url)) {
      TakeOver();
      return false;
    }
    return true;
  }
  if (isMainFrame) TakeOver();
  const QString address = CommandAddress(url);
  const FormFields fields = CommandFields(url);
  // Handlers often load the next page; starting a navigation from inside this decision is not
  // safe, so the command goes out once the refusal is done.
  QMetaObject::invokeMethod(
      this, [this, address, fields]() { emit CommandRequested(address, fields); }, Qt::QueuedConnection);
  return false;
}

void WebView::TakeOver() {
  takenOver_ = true;
  if (Tag == QLatin1String("svBusy")) Tag = QStringLiteral("svDone");
  emit NavigationTakenOver();
}

void WebView::Finished(bool ok) {
  const bool refusedLoad = takenOver_ && !ok;
  takenOver_ = false;
  if (!refusedLoad && Tag.startsWith(QLatin1String("sv"))) {
    const QString failed = QStringLiteral("svError: ") + requestedUrl().toString();
    if (!ok)
      Tag = failed;
    else if (Tag != failed)  // the browser's own error page for the address that failed
      Tag = QStringLiteral("svDone");
  }
  emit loadFinished(ok);
}

void WebView::FailWithoutEngine(const QUrl& url) {
  requested_ = url;
  if (Tag.startsWith(QLatin1String("sv"))) Tag = QStringLiteral("svError: ") + url.toString();
  // Those waiting for the end of the load hear of it from the event loop, as from an engine.
  QMetaObject::invokeMethod(this, [this] { emit loadFinished(false); }, Qt::QueuedConnection);
}

void WebView::load(const QUrl& url) {
  if (engine_)
    engine_->Load(url);
  else
    FailWithoutEngine(url);
}

void WebView::setHtml(const QString& html, const QUrl& baseUrl) {
  if (engine_)
    engine_->SetHtml(html, baseUrl);
  else
    FailWithoutEngine(QUrl(QStringLiteral("data:text/html")));
}

QUrl WebView::url() const { return engine_ ? engine_->Url() : QUrl(); }
QUrl WebView::requestedUrl() const { return engine_ ? engine_->RequestedUrl() : requested_; }
QString WebView::title() const { return engine_ ? engine_->Title() : QString(); }

void WebView::back() {
  if (engine_) engine_->Back();
}

void WebView::forward() {
  if (engine_) engine_->Forward();
}

void WebView::reload() {
  if (engine_) engine_->Reload();
}

void WebView::stop() {
  if (engine_) engine_->Stop();
}

bool WebView::canGoBack() const { return engine_ && engine_->CanGoBack(); }
bool WebView::canGoForward() const { return engine_ && engine_->CanGoForward(); }
bool WebView::isLoading() const { return engine_ && engine_->IsLoading(); }

void WebView::runJavaScript(const QString& script, const std::function<void(const QVariant&)>& done) {
  if (engine_)
    engine_->RunJavaScript(script, done);
  else if (done)
    QMetaObject::invokeMethod(this, [done] { done(QVariant()); }, Qt::QueuedConnection);
}

void WebView::triggerPageAction(PageAction action) {
  if (!engine_) return;
  switch (action) {
    case PageAction::SelectAll: engine_->Trigger(webengine::PageAction::SelectAll); break;
    case PageAction::Copy: engine_->Trigger(webengine::PageAction::Copy); break;
    case PageAction::Unselect: engine_->Trigger(webengine::PageAction::Unselect); break;
  }
}

void WebView::setErrorPageEnabled(bool enabled) {
  if (engine_) engine_->SetErrorPageEnabled(enabled);
}

void WebView::print(QPrinter* printer, const std::function<void(bool ok)>& done) {
  if (engine_)
    engine_->Print(printer, done);
  else if (done)
    QMetaObject::invokeMethod(this, [done] { done(false); }, Qt::QueuedConnection);
}

}  // namespace tl
