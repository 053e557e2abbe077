#include "workspace/tabs/WebTabEvents.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QTabBar>
#include <QToolBar>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/ui/WebView.h"
#include "shell/help/HelpMenu.h"
#include "shell/options/clsMRU.h"
#include "shell/startup/ShellGlobals.h"
#include "workspace/WorkspaceWindow.h"
#include "workspace/database/WorkspaceServices.h"
#include "workspace/tabs/TabControls.h"
#include "workspace/tabs/clsBrowseTable.h"
#include "workspace/tabs/clsBrowseTables.h"

namespace tl {

namespace {

bool HasHelpMark(const QString& text) { return text.contains(QLatin1String("its:"), Qt::CaseInsensitive); }

// The "Fave" button: the user picks a favourite (an Internet shortcut file, ".url", or a desktop
// link, ".desktop") and its address opens in a tab. Nothing happens when none is chosen.
void OpenFavourite(WorkspaceWindow& window) {
  const QString file = window.AskFile(QStringLiteral("Favorites"),
                                      QStringLiteral("Internet Shortcuts (*.url;*.desktop)|*.url;*.desktop"),
                                      QString(), WorkspaceHooks::kOpenOne);
  if (file.isEmpty()) return;
  const QString address = InternetShortcutAddress(file);
  if (address.isEmpty()) {
    ShowMessage(QStringLiteral("No web address in ") + file, vbExclamation);
    return;
  }
  window.ShowTable(address, QString(), false, QString());
}

}  // namespace

QString HelpIndexKey() {
  return QStringLiteral("its:") + JoinPath(ProgramFolder, HelpFileName) + QStringLiteral("::/index.html");
}

void WireWebBrowser(WorkspaceWindow& window, WebView* view, int index) {
  QPointer<WorkspaceWindow> w(&window);
  view->BeforeNavigate = [w, index](const QUrl& url) { return w && WebBrowser1_BeforeNavigate2(*w, index, url); };
  QObject::connect(view, &WebView::loadFinished, &window,
                   [w, index](bool ok) {
                     if (w) WebBrowser1_DocumentComplete(*w, index, ok);
                   });
}

void WireAddressBox(WorkspaceWindow& window, QComboBox* box, int index) {
  QPointer<WorkspaceWindow> w(&window);
  QObject::connect(box, &QComboBox::activated, &window, [w, index](int) {
    if (w) cmbAddress_Click(*w, index);
  });
  window.UpdateMRUWEB();
  if (QLineEdit* edit = box->lineEdit())
    QObject::connect(edit, &QLineEdit::returnPressed, &window, [w, index] {
      if (w) cmbAddress_Click(*w, index);
    });
}

void WireBrowserToolbar(WorkspaceWindow& window, QToolBar* bar, int index) {
  QPointer<WorkspaceWindow> w(&window);
  QObject::connect(bar, &QToolBar::actionTriggered, &window, [w, index](QAction* button) {
    if (w) tbBrowser_ButtonClick(*w, index, button->objectName());
  });
}

bool WebBrowser1_BeforeNavigate2(WorkspaceWindow& window, int index, const QUrl& url) {
  Q_UNUSED(index);
  if (!url.toString().contains(QLatin1String("sv.index"), Qt::CaseInsensitive)) return false;
  // A new tab cannot be made while the browser is deciding on a navigation: it opens just after.
  QPointer<WorkspaceWindow> w(&window);
  QMetaObject::invokeMethod(
      &window,
      [w] {
        if (w) w->ShowTable(HelpIndexKey(), GetMessageText(427, QStringLiteral("Help Index")), false, QString());
      },
      Qt::QueuedConnection);
  return true;
}

void WebBrowser1_DocumentComplete(WorkspaceWindow& window, int index, bool ok) {
  const std::shared_ptr<TabControlArrays> controls = window.TabControlsShared();
  WebView* view = controls->WebBrowser1.Item(index);
  if (!view) return;
  const QString url = view->url().toString();
  if (url.isEmpty()) return;
  clsBrowseTable* tab = window.BrowserTables ? window.BrowserTables->GetBrowserByGridIndex(index) : nullptr;
  // A help tab shows the help file's pages by their file addresses; its key says what it is.
  const bool help = HasHelpMark(url) || (tab && HasHelpMark(tab->key));
  const QString title = view->title();
  WriteTraceLog(QStringLiteral("Webbrowser1(") + QString::number(index) + QStringLiteral(") DocumentComplete, ObjectType=") +
                (ok ? QStringLiteral("HTMLDocument") : QStringLiteral("Error")) + QStringLiteral(", Location=") + url +
                QStringLiteral(", Title=") + title);

  // Pages the program writes itself (the start page) have no address worth keeping.
  const bool ownPage = view->url().scheme() == QLatin1String("data") ||
                       url.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0;
  const bool webPage = ok && !help && !ownPage;
  if (webPage) {
    if (oMRUWEB) {
      oMRUWEB->Add(url, title);
      window.UpdateAllMRUs();
    }
    if (QComboBox* box = controls->cmbAddress.Item(index)) box->setEditText(url);
  }
  // The start page keeps the tab's own address ("@home"): a reload shows it again.
  if (tab && tab->Table1 && !ownPage) tab->Table1->TableName = url;

  const int position = TabIndexOfControl(window, index);
  QString toolTip;
  if (help) {
    toolTip = GetMessageText(427, QStringLiteral("Help Index"));
  } else if (ownPage) {
    // Nothing to say beyond the tab's caption.
    toolTip = position >= 0 ? window.TabStrip1->tabText(position) : title;
  } else {
    toolTip = title + QStringLiteral(" - ") + url;
    toolTip.replace(QLatin1String("%20"), QLatin1String(" "));
    // A local page's path keeps its leading "/".
    toolTip.replace(QLatin1String(" - file:///"), QLatin1String(" - /"));
  }
  if (position >= 0) window.TabStrip1->setTabToolTip(position, toolTip);
  // The status line speaks of the tab that is shown.
  if (position >= 0 && position == window.TabStrip1->currentIndex()) {
    window.UpdateStatus(help ? title : toolTip, std::nullopt, -1, true);
    view->setFocus();
  }
}

void cmbAddress_Click(WorkspaceWindow& window, int index) {
  const std::shared_ptr<TabControlArrays> controls = window.TabControlsShared();
  QComboBox* box = controls->cmbAddress.Item(index);
  WebView* view = controls->WebBrowser1.Item(index);
  if (!box || !view) return;
  const QString text = box->currentText().trimmed();
  if (text.isEmpty()) return;
  // Nothing waits for what the user asked for: an address that cannot be reached shows the
  // browser's own error page.
  view->setErrorPageEnabled(true);
  view->load(QUrl::fromUserInput(text));
}

void tbBrowser_ButtonClick(WorkspaceWindow& window, int index, const QString& key) {
  if (key == QLatin1String("Fave")) {
    OpenFavourite(window);
    return;
  }
  const std::shared_ptr<TabControlArrays> controls = window.TabControlsShared();
  WebView* view = controls->WebBrowser1.Item(index);
  if (!view) return;
  if (key == QLatin1String("Back") || key == QLatin1String("Forward")) {
    const bool back = key == QLatin1String("Back");
    if (back ? view->canGoBack() : view->canGoForward())
      back ? view->back() : view->forward();
    else
      QApplication::beep();
  } else if (key == QLatin1String("Stop")) {
    view->stop();
  } else if (key == QLatin1String("Refresh")) {
    view->reload();
  } else if (key == QLatin1String("Home")) {
    view->setHtml(QString());
    if (QComboBox* box = controls->cmbAddress.Item(index)) box->setEditText(QString());
  } else if (key == QLatin1String("svHome")) {
    // The product's web page (program variable produrl); a variable left unexpanded has no page.
    const QString address = ProductWebAddress();
    if (address.isEmpty() || address.contains(QLatin1Char('%'))) {
      QApplication::beep();
      return;
    }
    view->setErrorPageEnabled(true);
    view->load(QUrl::fromUserInput(address));
  }
}

int TabIndexOfControl(const WorkspaceWindow& window, int index) {
  if (!window.BrowserTables) return -1;
  for (int i = 0; i < window.TabStrip1->count(); ++i) {
    const clsBrowseTable* tab = window.BrowserTables->GetBrowserByKey(window.TabKey(i));
    if (tab && tab->GridIndex == index) return i;
  }
  return -1;
}

}  // namespace tl
