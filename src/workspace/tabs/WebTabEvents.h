#pragma once
// The main window's handlers of the web views and address boxes of its document tabs (web pages,
// local pages, help pages): a completed page updates the tab's tooltip, address box, the recent
// web pages and the status line; a link to the help index opens the index as a help tab; the
// address box and the browser toolbar navigate their tab. Each handler gets the control index of the tab's elements.
//
// User-interface thread only.

#include <QString>
#include <QUrl>

#include "shared/InternetShortcut.h"  // InternetShortcutAddress, which the favourites read

class QComboBox;
class QToolBar;

namespace tl {

class WorkspaceWindow;
class WebView;

// Wires the events of a web view or an address box element just loaded at index.
void WireWebBrowser(WorkspaceWindow& window, WebView* view, int index);
// A new address box lists the recent web pages at once.
void WireAddressBox(WorkspaceWindow& window, QComboBox* box, int index);
void WireBrowserToolbar(WorkspaceWindow& window, QToolBar* bar, int index);

// A navigation of tab index's main frame is about to start: an address holding "sv.index" (any
// letter case) opens the help file's "index.html" as a help tab captioned "Help Index" (after the
// refusal, from the event loop) and answers true, which cancels the navigation.
bool WebBrowser1_BeforeNavigate2(WorkspaceWindow& window, int index, const QUrl& url);

// Tab index's page has loaded (ok) or failed: the recent web pages (for a loaded web page that is
// not a help page), the address box, the tab's address, tooltip and the status line.
void WebBrowser1_DocumentComplete(WorkspaceWindow& window, int index, bool ok);

// The address box of tab index was chosen from or confirmed with Enter: its text is loaded.
void cmbAddress_Click(WorkspaceWindow& window, int index);

// A button of tab index's browser toolbar, by its key: "Back" and "Forward" go through the
// page's history (a beep when there is nowhere to go), "Stop" stops loading, "Refresh" reloads
// and "Home" shows the web start page, "svHome" the product's web page (program variable produrl),
// "Fave" asks for a favourite (an Internet shortcut file) and opens its address in a tab. Other
// keys do nothing.
void tbBrowser_ButtonClick(WorkspaceWindow& window, int index, const QString& key);

// The strip position (from 0) of the tab whose controls have index; -1 for none.
int TabIndexOfControl(const WorkspaceWindow& window, int index);

// The help index page of the program's help file as a tab key.
QString HelpIndexKey();

}  // namespace tl
