#pragma once
// The program's web view: shows the pages the program assembles (written to the temporary folder
// and loaded from there) and ordinary web pages. Links in the program's pages carry commands
// instead of addresses: a navigation whose address contains "tl." (any letter case, anywhere in
// the address, a folder or file name included) is not loaded but handed to the program with the
// form fields its query carries. Every other navigation loads.
//
// A form sends its fields to the program with method="get" and an action holding "tl."; the
// browser puts them in the query ("?name=value&..."), which is taken off the address and decoded
// into name/value pairs. Fields of a method="post" form never reach the address and are lost.
//
// The command is delivered after the navigation has been refused, from the event loop, so a
// handler may load another page into the same view.
//
// Navigation state (Tag): whoever starts a navigation and waits for it sets Tag to "svBusy"; the
// view moves a tag that begins with "sv" to "svDone" when a page has loaded, to "svError: " + the
// address when the load failed or was aborted, and to "svDone" when the program took the
// navigation over (a command or a BeforeNavigate that cancelled it). Other tags are left alone.
//
// The engine behind the view is a module loaded when the first view is made (the program starts
// without it, shared/ui/webengine/WebEngineApi.h). When it cannot be loaded, the view shows one
// line saying why in its place, every load fails at once ("svError: " + the address) and the
// program goes on.

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPrinter;

namespace tl {

namespace webengine {
class View;
}

// Form fields as name/value pairs in the order the page sent them; a name may repeat.
using FormFields = QList<QPair<QString, QString>>;

// True when the navigation to url is a command: its address contains "tl." in any letter case.
// Inline pages (data: addresses, which hold the page's whole text) are never commands.
bool IsCommandUrl(const QUrl& url);

// The address of a command: the whole URL without its query, every percent escape decoded (as
// UTF-8), so "file:///tmp/tl.Map.My%20Table" gives "file:///tmp/tl.Map.My Table".
QString CommandAddress(const QUrl& url);

// The fields of the URL's query, decoded as a browser encodes a form: "+" is a blank, then
// percent escapes as UTF-8. A part without "=" is a name with an empty value; empty parts are
// skipped.
FormFields CommandFields(const QUrl& url);

// The file of the web engine module a view loads: $TL_WEB_ENGINE_MODULE when set, else the
// installed module beside the program (../lib/tallomir/), else the build tree's.
QString WebEngineModulePath();

class WebView : public QWidget {
  Q_OBJECT

 public:
  enum class PageAction { SelectAll, Copy, Unselect };

  explicit WebView(QWidget* parent = nullptr);
  ~WebView() override;

  // Asked before every navigation of the main frame that is not a command; true cancels it.
  std::function<bool(const QUrl& url)> BeforeNavigate;

  QString Tag;

  // The engine's view could not be made: why, else empty.
  QString EngineError() const { return engineError_; }

  void load(const QUrl& url);
  void setUrl(const QUrl& url) { load(url); }
  void setHtml(const QString& html, const QUrl& baseUrl = QUrl());
  QUrl url() const;
  // The address of the navigation started last (the page shown may still be the one before).
  QUrl requestedUrl() const;
  QString title() const;
  void back();
  void forward();
  void reload();
  void stop();
  bool canGoBack() const;
  bool canGoForward() const;
  bool isLoading() const;
  // done, when given, is called with the script's result (an invalid value without an engine).
  void runJavaScript(const QString& script, const std::function<void(const QVariant&)>& done = {});
  void triggerPageAction(PageAction action);
  // Whether an address that cannot be loaded shows the engine's own error page.
  void setErrorPageEnabled(bool enabled);
  // Prints the page in the background; done is called when it has ended (false without an engine).
  void print(QPrinter* printer, const std::function<void(bool ok)>& done);

 signals:
  void loadStarted();
  void loadFinished(bool ok);
  void titleChanged(const QString& title);
  void urlChanged(const QUrl& url);

  // A navigation the program took over (a command, or one BeforeNavigate cancelled).
  void NavigationTakenOver();

  // A refused navigation whose address holds "tl.".
  void CommandRequested(const QString& address, const tl::FormFields& fields);

 private:
  class HostLink;
  friend class HostLink;

  bool AcceptNavigation(const QUrl& url, bool isMainFrame);
  void TakeOver();
  void Finished(bool ok);
  // A load without an engine: fails at once, as a page that cannot be reached does.
  void FailWithoutEngine(const QUrl& url);

  std::unique_ptr<HostLink> host_;
  webengine::View* engine_ = nullptr;
  QLabel* noEngine_ = nullptr;
  QString engineError_;
  QUrl requested_;
  // A navigation was refused and taken over by the program: the engine may still report the
  // refused load as failed, which is no failure of the page shown.
  bool takenOver_ = false;
};

}  // namespace tl
