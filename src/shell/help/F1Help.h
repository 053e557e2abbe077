#pragma once
// F1, once for the whole program: the key opens the help page of the window it was pressed in.
//
// The page of a window is, first found going from that window out through its owners:
//   - the page its dynamic property "helpPage" names ("20630.html"), when it has one;
//   - the page named after the window ("frmStratify.html" for the dialog made by that name),
//     when the help folder has it;
//   - for a main window, or when no window on the way has a page: the page of the command run
//     last (what the Help buttons show), else the start page.
// The page is shown through ShowHelpTopic, so whatever viewer is installed (SetHelpViewer) shows
// it. While nobody is there to answer (UnattendedRun) F1 opens nothing: the page it would have
// opened goes to the trace log.
//
// User-interface thread only.

#include <QString>

class QWidget;

namespace tl {

// Installs the application-wide F1 filter; later calls do nothing. Needs a QApplication.
void InstallF1Help();

// The page F1 shows for a key pressed in widget (see above).
QString HelpPageForWidget(const QWidget* widget);

// What F1 does in widget: shows its page (or, in an unattended run, logs it). Returns the page.
QString ShowHelpForWidget(const QWidget* widget);

}  // namespace tl
