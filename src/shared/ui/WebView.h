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

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

namespace tl {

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

// The page behind the view: decides, for every navigation, whether it loads.
class WebPage : public QWebEnginePage {
  Q_OBJECT

 public:
  explicit WebPage(QObject* parent = nullptr);

  // Asked before every navigation of the main frame that is not a command; true cancels it.
  std::function<bool(const QUrl& url)> BeforeNavigate;

 signals:
  // A navigation the program took over (a command, or one BeforeNavigate cancelled).
  void NavigationTakenOver();

  // A refused navigation whose address holds "tl.".
  void CommandRequested(const QString& address, const tl::FormFields& fields);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

class WebView : public QWebEngineView {
  Q_OBJECT

 public:
  explicit WebView(QWidget* parent = nullptr);

  WebPage* Page() const { return page_; }

  QString Tag;

 signals:
  // Passed on from the page.
  void CommandRequested(const QString& address, const tl::FormFields& fields);

 private:
  WebPage* page_;
  // A navigation was refused and taken over by the program: the engine may still report the
  // refused load as failed, which is no failure of the page shown.
  bool takenOver_ = false;
};

}  // namespace tl
