// The web engine module: the engine's view behind tl::WebView. Everything of the program that
// touches the engine is here; the rest of the program sees only WebEngineApi.h.
#include "shared/ui/webengine/WebEngineApi.h"

#include <QPrinter>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

using tl::webengine::Host;
using tl::webengine::PageAction;

class HostedPage : public QWebEnginePage {
 public:
  HostedPage(Host* host, QObject* parent) : QWebEnginePage(parent), host_(host) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    return host_->AcceptNavigation(url, isMainFrame) && QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
  }

 private:
  Host* host_;
};

class HostedView final : public QWebEngineView, public tl::webengine::View {
 public:
  HostedView(QWidget* parent, Host* host) : QWebEngineView(parent), page_(new HostedPage(host, this)) {
    setPage(page_);
    connect(this, &QWebEngineView::loadStarted, this, [host] { host->LoadStarted(); });
    connect(this, &QWebEngineView::loadFinished, this, [host](bool ok) { host->LoadFinished(ok); });
    connect(this, &QWebEngineView::titleChanged, this, [host](const QString& title) { host->TitleChanged(title); });
    connect(this, &QWebEngineView::urlChanged, this, [host](const QUrl& url) { host->UrlChanged(url); });
  }

  QWidget* Widget() override { return this; }
  void Load(const QUrl& url) override { load(url); }
  void SetHtml(const QString& html, const QUrl& baseUrl) override { setHtml(html, baseUrl); }
  QUrl Url() const override { return url(); }
  QUrl RequestedUrl() const override { return page_->requestedUrl(); }
  QString Title() const override { return title(); }
  void Back() override { back(); }
  void Forward() override { forward(); }
  void Reload() override { reload(); }
  void Stop() override { stop(); }
  bool CanGoBack() const override { return history()->canGoBack(); }
  bool CanGoForward() const override { return history()->canGoForward(); }
  bool IsLoading() const override { return page_->isLoading(); }
  void RunJavaScript(const QString& script, const std::function<void(const QVariant&)>& done) override {
    page_->runJavaScript(script, 0, done);
  }
  void Trigger(PageAction action) override {
    switch (action) {
      case PageAction::SelectAll: page_->triggerAction(QWebEnginePage::SelectAll); break;
      case PageAction::Copy: page_->triggerAction(QWebEnginePage::Copy); break;
      case PageAction::Unselect: page_->triggerAction(QWebEnginePage::Unselect); break;
    }
  }
  void SetErrorPageEnabled(bool enabled) override {
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, enabled);
  }
  void Print(QPrinter* printer, const std::function<void(bool ok)>& done) override {
    if (done) connect(this, &QWebEngineView::printFinished, this, [done](bool ok) { done(ok); }, Qt::SingleShotConnection);
    print(printer);
  }

 private:
  HostedPage* page_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) tl::webengine::View* tl_web_engine_create_view(int apiVersion, QWidget* parent,
                                                                                                   Host* host) {
  if (apiVersion != tl::webengine::kApiVersion || !host) return nullptr;
  return new HostedView(parent, host);
}
