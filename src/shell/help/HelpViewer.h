#pragma once
// The program's help viewer, the one HtmlHelpRequest hands requests to unless another is installed
// (SetHelpViewer).
//
// A page of a help file is shown as a help tab of a main window, the same kind of tab as the start
// page ("its:" + help file + "::/" + page): the tab of an open page is selected, a new page gets a
// tab of its own. The main window is the one the asking window belongs to, else the active one,
// else the root window.
//
// Help asked from a dialog (modal or not: the modal one that is up, else the active window when
// it is no main window) would open in a tab behind that dialog. It then opens in a viewer window
// of its own (HelpViewer) owned by the dialog and shown in front of it, so it can be read and
// scrolled while the dialog stays open; the same window serves when there is no main window.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "shell/help/HTMLHelp.h"

class QToolButton;

namespace tl {

class WebView;
class frmMain;

class HelpViewer : public QWidget {
  Q_OBJECT

 public:
  HelpViewer(const QString& helpFile, const QString& windowType, QWidget* owner);

  QString HelpFile() const { return helpFile_; }
  QString WindowType() const { return windowType_; }
  int32_t Handle() const { return handle_; }
  // The page last asked for and the file it was read from (empty when it was not found).
  QString CurrentPage() const { return page_; }
  QString CurrentFile() const { return file_; }

  // Shows a page of the help file: the file it is read from, or a short notice in the window
  // when the help file has no such page.
  void ShowPage(const QString& page);

  QToolButton* cmdContents = nullptr;
  QToolButton* cmdBack = nullptr;
  QToolButton* cmdForward = nullptr;
  WebView* Browser = nullptr;

 private:
  QString helpFile_;
  QString windowType_;
  int32_t handle_ = 0;
  QString page_;
  QString file_;
};

// The page the viewer shows for a table-of-contents, index or search request.
inline constexpr const char* kHelpContentsPage = "contents.html";
// The page shown for a topic request without a topic.
inline constexpr const char* kHelpDefaultPage = "Main.html";

// The open viewer windows.
QList<HelpViewer*> OpenHelpViewers();

// The key of the help tab that shows page of helpFile: "its:" + a help file + "::/" + the page,
// where the help file is the one whose folder "help" holds the page (HelpPageFile): helpFile itself
// for the shipped pages, the unpacked copy in the temporary folder for a page read from the
// compiled file. The page keeps the letter case of the file found and loses its anchor. A page
// found nowhere is named under helpFile as asked.
QString HelpTabKey(const QString& helpFile, const QString& page);

// The caption of a help page's tab: the text of its <title>, else the page name.
QString HelpPageCaption(const QString& pageFile, const QString& page);

// While it lives, help requests without an owner count as asked from widget's window (F1 knows
// the widget the key was pressed in; other requests go by the active window).
class HelpAskedFrom {
 public:
  explicit HelpAskedFrom(QWidget* widget);
  ~HelpAskedFrom();
  HelpAskedFrom(const HelpAskedFrom&) = delete;
  HelpAskedFrom& operator=(const HelpAskedFrom&) = delete;

 private:
  QPointer<QWidget> previous_;
};

// The main window whose tabs show help asked for by owner (see above); null when there is none.
frmMain* HelpWindowFor(QWidget* owner);

// The program's own viewer, the default of HtmlHelpRequest.
int32_t ShowHelpRequestInViewer(const HelpRequest& request);

// The text of topic id in a text pop-up file (".topic <id>" lines start each topic); empty when
// it is not there.
QString PopupTopicText(const QString& popupFileText, int32_t id);

}  // namespace tl
