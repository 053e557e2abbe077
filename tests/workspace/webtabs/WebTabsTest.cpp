// Web and help tabs of a main window: the help-index link, a completed page's effects on the tab,
// the recent web pages and the address box, and a navigation that fails.

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QEventLoop>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "shared/AppGlobals.h"
#include "shared/ui/WindowPlacement.h"
#include "shared/ui/WebView.h"
#include "shell/language/clsResourceVariables.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "support/MainWindowFixture.h"
#include "support/TestEnv.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/DocumentTabCommands.h"
#include "workspace/tabs/WebTabEvents.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"
#include "TestText.h"

namespace {

// Lets events run until done() or ms have passed; done() at the end.
template <class F>
bool WaitUntil(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return done();
}

// Lets events run until done() holds, looked at each time sender emits signal (the event that
// brings the state); ms only bounds a wait whose signal never comes. done() at the end.
template <class Sender, class Signal, class F>
bool WaitForSignalledState(const Sender* sender, Signal signal, F done, int ms) {
  QEventLoop loop;
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
  // Queued: the program's own handlers of the signal, connected before, have run when it is seen.
  QObject::connect(sender, signal, &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  bound.start(ms);
  while (!done() && bound.isActive()) loop.exec();
  return done();
}

// A web server on this thread that answers every request with one page.
class PageServer : public QTcpServer {
 public:
  explicit PageServer(QByteArray page) : page_(std::move(page)) {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          if (!request_.contains("\r\n\r\n")) return;
          request_.clear();
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(page_.size()) + "\r\n\r\n" + page_);
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

 private:
  QByteArray page_;
  QByteArray request_;
};

class WebTabsTest : public tltest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    savedProgramFolder = tl::ProgramFolder;
    dir = tltest::FreshDir(Q("webtabs"));
  }
  void TearDown() override {
    tltest::UnloadAllWindows();
    tl::ProgramFolder = savedProgramFolder;
    MainWindowFixture::TearDown();
  }

  static tl::clsBrowseTable* Tab(tl::WorkspaceWindow* w, const QString& key) {
    return w->BrowserTables ? w->BrowserTables->GetBrowserByKey(key) : nullptr;
  }
  static int CountTabs(tl::WorkspaceWindow* w, const QString& key) {
    int n = 0;
    for (int i = 0; i < w->TabStrip1->count(); ++i)
      if (w->TabKey(i).compare(key, Qt::CaseInsensitive) == 0) ++n;
    return n;
  }

  QString savedProgramFolder;
  QString dir;
};

TEST_F(WebTabsTest, HelpIndexLinkOpensTheIndexInOneHelpTab) {
  // A program folder without a help file: the tab opens without a page to load.
  tl::ProgramFolder = dir;
  auto* w = tltest::LoadMainWindow();
  const QString key = Q("its:") + dir + Q("/") + tl::HelpFileName + Q("::/index.html");
  EXPECT_EQ(tl::HelpIndexKey(), key);

  EXPECT_FALSE(tl::WebBrowser1_BeforeNavigate2(*w, 1, QUrl(Q("https://example.org/page.html"))));
  QCoreApplication::processEvents();
  EXPECT_EQ(CountTabs(w, key), 0);

  for (const char* link : {"file:///srv/help/sv.index", "file:///srv/help/SV.Index"}) {
    // Cancelled; the tab opens once the browser is done deciding.
    EXPECT_TRUE(tl::WebBrowser1_BeforeNavigate2(*w, 1, QUrl(Q(link)))) << link;
    QCoreApplication::processEvents();
    EXPECT_EQ(CountTabs(w, key), 1) << link;
  }
  const int at = w->TabStrip1->currentIndex();
  EXPECT_EQ(w->TabKey(at), key);
  EXPECT_EQ(w->TabStrip1->tabText(at), Q("Help Index"));
  EXPECT_EQ(w->TabStrip1->tabToolTip(at), Q("Help Index"));
}

TEST_F(WebTabsTest, PagesCompleteIntoTheTabAndAnUnreachableAddressFailsQuickly) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  auto* w = tltest::LoadMainWindow();

  // A local page: its completion names the tab, the recent pages and the address box.
  const QString page = tltest::WriteFile(dir + Q("/my page.html"),
                                         "<html><head><title>My Page</title></head><body>"
                                         "<a id=\"idx\" href=\"sv.index\">Index</a></body></html>");
  w->ShowTable(page, QString(), false, QString());
  tl::clsBrowseTable* tab = Tab(w, page);
  if (!tab || !tab->wBrowser) GTEST_SKIP() << "the web engine did not load a local page here";
  const QString url = QUrl::fromLocalFile(page).toString();
  // The page's load ends (finished or failed) with the view's loadFinished; the bound is a net
  // for a web engine that never answers.
  if (!WaitForSignalledState(tab->wBrowser.data(), &tl::WebView::loadFinished, [&] { return tab->Table1->TableName == url; }, 120000))
    GTEST_SKIP() << "the web engine did not load a local page here";
  EXPECT_EQ(tab->wBrowser->Tag, Q("svDone"));
  EXPECT_EQ(tab->Table1->TableName, url);
  QString tip = Q("My Page - ") + url;
  tip.replace(Q("%20"), Q(" "));
  tip.replace(Q(" - file:///"), Q(" - /"));
  EXPECT_TRUE(tip.contains(Q(" - /"))) << tip.toStdString();
  EXPECT_EQ(w->TabStrip1->tabToolTip(w->TabStrip1->currentIndex()), tip);
  ASSERT_TRUE(tl::oMRUWEB);
  ASSERT_GE(tl::oMRUWEB->Count, 1);
  EXPECT_EQ(tl::oMRUWEB->Captions[1], url);
  EXPECT_EQ(tab->cmbAddress->currentText(), url);

  // Following the page's help-index link opens the index in a help tab; the page stays.
  tab->wBrowser->runJavaScript(Q("document.getElementById('idx').click();"));
  ASSERT_TRUE(WaitUntil([&] { return CountTabs(w, tl::HelpIndexKey()) == 1; }, 120000));
  EXPECT_EQ(tab->wBrowser->url().toString(), url);
  EXPECT_EQ(tab->wBrowser->Tag, Q("svDone"));

  // The document tab's Print prints the page shown (here the index) on the printer it is given.
  tl::clsBrowseTable* index = Tab(w, tl::HelpIndexKey());
  ASSERT_TRUE(index && index->wBrowser);
  // A page prints once it has loaded, as a user sees it before printing.
  ASSERT_TRUE(WaitForSignalledState(index->wBrowser.data(), &tl::WebView::loadFinished, [&] {
    return index->Table1->TableName.endsWith(Q("index.html")) && !index->wBrowser->isLoading();
  }, 120000)) << index->Table1->TableName.toStdString();
  const QString pdf = dir + Q("/printed.pdf");
  const auto previousPrinter = tl::DocumentPrinterHook();
  // The printer the command is given goes when its page is printed: the one event the wait is for.
  // It prints at the screen's resolution: the web engine draws each page as an image of the
  // printer's resolution before it goes to the printer, and at the high one (1200 dots an inch,
  // over 500 MB a page) that alone took 14 s with the sanitizers on six idle cores and past two
  // minutes on two busy ones. What is printed does not depend on it.
  struct WatchedPrinter : QPrinter {
    explicit WatchedPrinter(std::shared_ptr<bool> released) : QPrinter(QPrinter::ScreenResolution), released_(std::move(released)) {}
    ~WatchedPrinter() override { *released_ = true; }
    std::shared_ptr<bool> released_;
    QObject going;  // goes with the printer, after released is set
  };
  auto released = std::make_shared<bool>(false);
  QPointer<QObject> going;
  tl::DocumentPrinterHook() = [pdf, released, &going](QWidget*) {
    auto* printer = new WatchedPrinter(released);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    going = &printer->going;
    return printer;
  };
  tl::mnuTabDocPopupPrint_Click(*w);
  ASSERT_TRUE(going || *released) << "no printer was asked for";
  if (going) EXPECT_TRUE(WaitForSignalledState(going.data(), &QObject::destroyed, [&] { return *released; }, 120000));
  EXPECT_GT(QFileInfo(pdf).size(), 0);
  tl::DocumentPrinterHook() = previousPrinter;

  // An address nothing answers at: the failure is reported at once, and no tab stays.
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  const QString address = Q("http://127.0.0.1:%1/nothing.html").arg(server.serverPort());
  server.close();
  messages.calls.clear();
  QElapsedTimer t;
  t.start();
  w->ShowTable(address, QString(), false, QString());
  EXPECT_LT(t.elapsed(), 10000);
  EXPECT_EQ(CountTabs(w, address), 0);
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_TRUE(messages.calls[0].prompt.startsWith(Q("Unable to open ") + address)) << messages.calls[0].prompt.toStdString();
}

TEST_F(WebTabsTest, AWebTabShowsItsAddressBoxAndGoesWhereItIsTold) {
  if (!tltest::RunWebTestHereOrIsolated()) return;
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  auto* w = tltest::LoadMainWindow();
  PageServer server("<html><head><title>Start Page</title></head><body>Start</body></html>");
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  const QString start = Q("http://127.0.0.1:%1/start.html").arg(server.serverPort());
  w->ShowTable(start, QString(), false, QString());
  tl::clsBrowseTable* web = Tab(w, start);
  if (!web || !web->wBrowser) GTEST_SKIP() << "the web engine did not load a page here";
  ASSERT_TRUE(web->IsWebTab());
  ASSERT_TRUE(WaitUntil([&] { return web->cmbAddress->count() > 0; }, 20000));

  // One row at the top of the tab: the address box from the tab's left edge, the toolbar with
  // all its buttons to its right; the page fills the rest. The label stays hidden.
  QComboBox* box = web->cmbAddress;
  QToolBar* bar = web->tbBrowser;
  const int onePixel = 1;
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(web->lblAddress->isVisible());
  EXPECT_EQ(box->parentWidget(), static_cast<QWidget*>(w->frameMain));
  EXPECT_EQ(box->currentText(), start);
  EXPECT_EQ(box->x(), 0);
  EXPECT_NEAR(box->y(), w->TabStrip1->height(), onePixel);
  EXPECT_GE(box->height(), box->sizeHint().height());
  EXPECT_GT(box->width(), 200);
  EXPECT_LE(box->width(), tl::TwipsToPixels(tl::clsBrowseTable::kAddressBoxWidth));
  EXPECT_EQ(bar->y(), box->y());
  EXPECT_NEAR(bar->x(), box->x() + box->width() + tl::TwipsToPixels(tl::clsBrowseTable::kAddressToolbarGap), onePixel);
  EXPECT_LE(bar->x() + bar->width(), w->TabStrip1->width() + onePixel);
  EXPECT_LE(bar->height(), box->height() + onePixel);
  ASSERT_EQ(bar->actions().size(), 7);
  for (QAction* button : bar->actions()) EXPECT_TRUE(bar->widgetForAction(button)->isVisible()) << button->objectName().toStdString();
  EXPECT_NEAR(web->wBrowser->y(), box->y() + box->height(), onePixel);
  EXPECT_EQ(web->wBrowser->width(), w->TabStrip1->width());
  EXPECT_NEAR(web->wBrowser->y() + web->wBrowser->height(), w->frameMain->height(), onePixel);

  // Typing an address and Enter goes there: the tab, its tooltip, the box and the recent list
  // follow the page.
  const QString file = tltest::WriteFile(dir + Q("/typed page.html"),
                                         "<html><head><title>Typed Page</title></head><body>Typed</body></html>");
  const QString typed = QUrl::fromLocalFile(file).toString();
  box->lineEdit()->clear();
  QTest::keyClicks(box->lineEdit(), typed);
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return web->Table1->TableName == typed; }, 30000)) << web->Table1->TableName.toStdString();
  EXPECT_EQ(w->TabStrip1->tabToolTip(w->TabStrip1->currentIndex()), Q("Typed Page - ") + file);  // the path with its leading "/"
  EXPECT_EQ(box->currentText(), typed);
  ASSERT_TRUE(tl::oMRUWEB);
  EXPECT_EQ(tl::oMRUWEB->Captions[1], typed);
  EXPECT_EQ(box->itemText(0), typed);
  EXPECT_EQ(box->findText(start), 1);

  // Choosing the start page from the recent list goes back there.
  box->setCurrentIndex(0);
  QTest::keyClick(box, Qt::Key_Down);
  ASSERT_TRUE(WaitUntil([&] { return web->Table1->TableName == start; }, 30000)) << web->Table1->TableName.toStdString();
  EXPECT_EQ(box->currentText(), start);

  // The toolbar's Back button goes to the page before.
  QAction* back = bar->findChild<QAction*>(Q("Back"));
  ASSERT_TRUE(back);
  QTest::mouseClick(bar->widgetForAction(back), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return web->Table1->TableName == typed; }, 30000)) << web->Table1->TableName.toStdString();

  // The product home page button goes to the address the program variable produrl holds.
  {
    std::unique_ptr<tl::clsResourceVariables> saved = std::move(tl::oResourceVariables);
    tl::oResourceVariables = std::make_unique<tl::clsResourceVariables>();
    tl::oResourceVariables->Load(Q("produrl=") + start + Q("\r\n"));
    QAction* product = bar->findChild<QAction*>(Q("svHome"));
    ASSERT_TRUE(product);
    QTest::mouseClick(bar->widgetForAction(product), Qt::LeftButton);
    const bool arrived = WaitUntil([&] { return web->Table1->TableName == start; }, 30000);
    tl::oResourceVariables = std::move(saved);
    ASSERT_TRUE(arrived) << web->Table1->TableName.toStdString();
  }

  // The favourites button opens the address of the chosen Internet shortcut in a tab of its own;
  // choosing none opens nothing.
  {
    const QString fave = Q("http://127.0.0.1:%1/fave.html").arg(server.serverPort());
    const QString shortcut = tltest::WriteFile(dir + Q("/Fave.url"), (Q("[InternetShortcut]\r\nURL=") + fave + Q("\r\n")).toUtf8());
    QStringList answer{shortcut};
    tl::WorkspaceHooks hooks = tl::GetWorkspaceHooks();
    const tl::WorkspaceHooks previous = hooks;
    hooks.chooseFiles = [&](tl::frmMain&, const QString&, const QString&, const QString&, tl::WorkspaceHooks::FileChoice) {
      return answer;
    };
    tl::SetWorkspaceHooks(hooks);
    QAction* faves = bar->findChild<QAction*>(Q("Fave"));
    ASSERT_TRUE(faves);
    const int tabs = w->TabStrip1->count();
    answer = {};
    QTest::mouseClick(bar->widgetForAction(faves), Qt::LeftButton);
    EXPECT_EQ(w->TabStrip1->count(), tabs);
    answer = {shortcut};
    QTest::mouseClick(bar->widgetForAction(faves), Qt::LeftButton);
    tl::SetWorkspaceHooks(previous);
    EXPECT_TRUE(Tab(w, fave));
    EXPECT_EQ(w->TabStrip1->count(), tabs + 1);
    w->ShowTable(start, QString(), false, QString());
  }

  // A local page's tab has no address box; the web tab's box goes with its tab and comes back.
  const QString other = tltest::WriteFile(dir + Q("/other.html"), "<html><head><title>Other</title></head></html>");
  w->ShowTable(other, QString(), false, QString());
  tl::clsBrowseTable* local = Tab(w, other);
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->IsWebTab());
  EXPECT_FALSE(local->cmbAddress->isVisible());
  EXPECT_FALSE(local->tbBrowser->isVisible());
  EXPECT_FALSE(box->isVisible());
  EXPECT_FALSE(bar->isVisible());
  w->ShowTable(start, QString(), false, QString());
  EXPECT_TRUE(box->isVisible());
  EXPECT_TRUE(bar->isVisible());

  // The Web opens the start page with an empty address box that lists the recent pages.
  w->mnuToolsExploreWeb_Click();
  tl::clsBrowseTable* home = Tab(w, Q("@home"));
  ASSERT_TRUE(home);
  EXPECT_TRUE(home->IsWebTab());
  EXPECT_TRUE(home->cmbAddress->isVisible());
  EXPECT_TRUE(home->cmbAddress->currentText().isEmpty());
  EXPECT_EQ(home->cmbAddress->lineEdit()->placeholderText(), Q("Address"));
  EXPECT_EQ(home->cmbAddress->count(), tl::oMRUWEB->Count);
  EXPECT_FALSE(box->isVisible());
  // The start page has no address of its own: the tab keeps "@home" (a reload shows the start
  // page again) and is named by its caption.
  const int at = w->TabStrip1->currentIndex();
  EXPECT_TRUE(WaitUntil([&] { return w->TabStrip1->tabToolTip(at) == w->TabStrip1->tabText(at); }, 20000))
      << w->TabStrip1->tabToolTip(at).toStdString();
  EXPECT_EQ(home->Table1->TableName, Q("@home"));
  for (int i = 1; i <= tl::oMRUWEB->Count; ++i) EXPECT_NE(tl::oMRUWEB->Captions[i], Q("about:blank"));
}

}  // namespace

TEST(InternetShortcuts, GiveTheAddressOfTheirUrlLine) {
  const QString dir = tltest::FreshDir(QStringLiteral("shortcuts"));
  const struct {
    const char* name;
    const char* text;
    const char* address;
  } cases[] = {
      {"Page.url", "[InternetShortcut]\r\nURL=http://example.com/a?b=1,2\r\nIconIndex=0\r\n", "http://example.com/a?b=1,2"},
      {"Link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nurl= https://example.org/ \n", "https://example.org/"},
      {"Empty.url", "[InternetShortcut]\r\nIconIndex=0\r\n", ""},
  };
  for (const auto& c : cases) {
    const QString file = tltest::WriteFile(dir + QLatin1Char('/') + QString::fromLatin1(c.name), QByteArray(c.text));
    EXPECT_EQ(tl::InternetShortcutAddress(file), QString::fromLatin1(c.address)) << c.name;
  }
  EXPECT_TRUE(tl::InternetShortcutAddress(dir + QStringLiteral("/missing.url")).isEmpty());
}
