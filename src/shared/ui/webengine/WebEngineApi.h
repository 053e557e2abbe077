#pragma once
// src/shared/ui/webengine (tl_web_engine) is the web engine module, a shared module built into
// <build>/lib and installed in lib/tallomir: everything that touches Qt WebEngine, behind this
// header (tl_web_engine_api) and one extern "C" factory. No program or library links it; WebView
// finds it through shared/ProgramModule.h ($TL_WEB_ENGINE_MODULE, else ../lib/tallomir beside the
// program, else the build tree's) and, without it, shows "The web view cannot be shown: " and the
// reason in the view's place. A target that makes web views has the module built first (through
// tl_shared_ui).
//
// The face of the web engine module (libtl_web_engine.so) that both sides include. The program
// links none of the engine's libraries (their loading costs a start more than the rest of the
// program together): tl::WebView loads the module the first time a view is made and keeps it.
// The module links Qt alone, never one of our static libraries, so no global of ours exists twice.
//
// The view asks its host about every navigation and tells it what the page did; the host (the
// program's WebView) holds every decision about command addresses and the navigation state.
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>

class QPrinter;
class QWidget;

namespace tl::webengine {

// Raised by bumping when a member below changes; a module of another number is refused.
inline constexpr int kApiVersion = 1;

// The name of the one function the module exports, of type CreateViewFunction.
inline constexpr char kCreateViewSymbol[] = "tl_web_engine_create_view";

// What the engine's view asks of its host and tells it, on the GUI thread.
class Host {
 public:
  // Asked for every navigation: true lets it load, false refuses it (the host took it over).
  virtual bool AcceptNavigation(const QUrl& url, bool isMainFrame) = 0;
  virtual void LoadStarted() = 0;
  virtual void LoadFinished(bool ok) = 0;
  virtual void TitleChanged(const QString& title) = 0;
  virtual void UrlChanged(const QUrl& url) = 0;

 protected:
  ~Host() = default;
};

enum class PageAction { SelectAll, Copy, Unselect };

// The engine's view; its widget belongs to the parent it was made with and goes with it.
class View {
 public:
  virtual ~View() = default;
  virtual QWidget* Widget() = 0;
  virtual void Load(const QUrl& url) = 0;
  virtual void SetHtml(const QString& html, const QUrl& baseUrl) = 0;
  virtual QUrl Url() const = 0;
  virtual QUrl RequestedUrl() const = 0;
  virtual QString Title() const = 0;
  virtual void Back() = 0;
  virtual void Forward() = 0;
  virtual void Reload() = 0;
  virtual void Stop() = 0;
  virtual bool CanGoBack() const = 0;
  virtual bool CanGoForward() const = 0;
  virtual bool IsLoading() const = 0;
  // done (may be empty) is called with the script's result once it has run.
  virtual void RunJavaScript(const QString& script, const std::function<void(const QVariant&)>& done) = 0;
  virtual void Trigger(PageAction action) = 0;
  // Whether a page that cannot be loaded shows the engine's own error page.
  virtual void SetErrorPageEnabled(bool enabled) = 0;
  // Prints the page in the background; done (may be empty) is called when it has ended.
  virtual void Print(QPrinter* printer, const std::function<void(bool ok)>& done) = 0;
};

// Makes a view whose widget is a child of parent, or nullptr when apiVersion is not the module's.
// host must outlive the view.
using CreateViewFunction = View* (*)(int apiVersion, QWidget* parent, Host* host);

}  // namespace tl::webengine
