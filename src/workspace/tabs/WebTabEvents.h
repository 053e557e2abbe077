#pragma once
// The main window's handlers of the web views and address boxes of its document tabs (web pages,
// local pages, help pages): a completed page updates the tab's tooltip, address box, the recent
// web pages and the status line; a link to the help index opens the index as a help tab; the
// address box navigates its tab. Each handler gets the control index of the tab's elements.
//
// User-interface thread only.

#include <QString>
#include <QUrl>

class QComboBox;

namespace tl {

class WorkspaceWindow;
class WebView;

// Wires the events of a web view or an address box element just loaded at index.
void WireWebBrowser(WorkspaceWindow& window, WebView* view, int index);
void WireAddressBox(WorkspaceWindow& window, QComboBox* box, int index);

// A navigation of tab index's main frame is about to start: an address holding "sv.index" (any
// letter case) opens the help file's "index.html" as a help tab captioned "Help Index" (after the
// refusal, from the event loop) and answers true, which cancels the navigation.
bool WebBrowser1_BeforeNavigate2(WorkspaceWindow& window, int index, const QUrl& url);

// Tab index's page has loaded (ok) or failed: the recent web pages (for a loaded web page that is
// not a help page), the address box, the tab's address, tooltip and the status line.
void WebBrowser1_DocumentComplete(WorkspaceWindow& window, int index, bool ok);

// The address box of tab index was chosen from or confirmed with Enter: its text is loaded.
void cmbAddress_Click(WorkspaceWindow& window, int index);

// The strip position (from 0) of the tab whose controls have index; -1 for none.
int TabIndexOfControl(const WorkspaceWindow& window, int index);

// The help index page of the program's help file as a tab key.
QString HelpIndexKey();

}  // namespace tl
