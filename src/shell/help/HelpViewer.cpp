#include "shell/help/HelpViewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWhatsThis>

#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TextFile.h"
#include "shared/ui/WebView.h"
#include "shell/mainwindow/frmMain.h"

namespace tl {

namespace {

QList<QPointer<HelpViewer>>& Viewers() {
  static QList<QPointer<HelpViewer>> viewers;
  return viewers;
}

int32_t NextHandle() {
  static int32_t next = 0;
  return ++next;
}

HelpViewerFunction& InstalledViewer() {
  static HelpViewerFunction viewer;
  return viewer;
}

HelpViewer* FindViewer(const QString& helpFile, const QString& windowType, const QWidget* owner) {
  for (const QPointer<HelpViewer>& v : Viewers()) {
    if (v && v->HelpFile() == helpFile && v->WindowType().compare(windowType, Qt::CaseInsensitive) == 0 &&
        v->parentWidget() == owner)
      return v;
  }
  return nullptr;
}

// The help file of a request's file text, without the window type after ">".
QString RequestHelpFile(const QString& fileText, QString* windowType = nullptr) {
  const qsizetype sep = fileText.indexOf(QLatin1Char('>'));
  if (windowType) *windowType = sep >= 0 ? fileText.mid(sep + 1).trimmed() : QString();
  return sep >= 0 ? fileText.left(sep) : fileText;
}

// Where a request is shown: a main window's tabs, or a viewer window owned by owner (the
// window that asked when it is no main window, or nothing).
struct Target {
  frmMain* window = nullptr;
  QWidget* owner = nullptr;
};

QPointer<QWidget>& AskedFrom() {
  static QPointer<QWidget> widget;
  return widget;
}

// The window help was asked from, when it is not a main window: the modal dialog that is up,
// else the asking widget's window or the active one. A viewer window asked again stands for the
// window it belongs to. Null for a main window or when no such window is on screen.
QWidget* AskingDialog(const HelpRequest& request) {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  QWidget* asking = request.owner ? request.owner->window() : AskedFrom() ? AskedFrom()->window() : QApplication::activeWindow();
  if (auto* viewer = qobject_cast<HelpViewer*>(asking)) {
    QWidget* owner = viewer->parentWidget();
    asking = owner ? owner->window() : nullptr;
  }
  if (!asking || !asking->isVisible() || qobject_cast<frmMain*>(asking)) return nullptr;
  return asking;
}

Target TargetFor(const HelpRequest& request) {
  Target target;
  // A dialog, modal or not, stands in front of its main window: a tab there would open behind
  // it, so help comes in a window of its own in front of the dialog.
  if (QWidget* dialog = AskingDialog(request)) {
    target.owner = dialog;
    return target;
  }
  target.window = HelpWindowFor(request.owner);
  if (!target.window) target.owner = request.owner;
  return target;
}

// Every main window answers help requests under one number of its own.
int32_t WindowHandle(frmMain* window) {
  static const char kHandle[] = "helpViewerHandle";
  bool ok = false;
  int32_t handle = window->property(kHandle).toInt(&ok);
  if (!ok || handle == 0) {
    handle = NextHandle();
    window->setProperty(kHandle, handle);
  }
  return handle;
}

HelpViewer* ViewerWindow(const QString& helpFile, const QString& windowType, QWidget* owner) {
  HelpViewer* viewer = FindViewer(helpFile, windowType, owner);
  if (!viewer) {
    viewer = new HelpViewer(helpFile, windowType, owner);
    Viewers().append(viewer);
  }
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
  return viewer;
}

// Shows page of the request's help file where TargetFor says; with onlyWhenNew, a viewer window
// that is already open keeps its page. Returns the handle of the window used.
int32_t ShowRequestPage(const HelpRequest& request, const QString& page, bool onlyWhenNew = false) {
  QString windowType;
  const QString helpFile = RequestHelpFile(request.file, &windowType);
  const Target target = TargetFor(request);
  if (target.window) {
    const QString key = HelpTabKey(helpFile, page);
    target.window->ShowTable(key, HelpPageCaption(HelpPageFile(key), page), true, QString());
    return WindowHandle(target.window);
  }
  HelpViewer* viewer = ViewerWindow(helpFile, windowType, target.owner);
  if (!onlyWhenNew || viewer->CurrentPage().isEmpty()) viewer->ShowPage(page);
  return viewer->Handle();
}

// First page of a ";"-separated keyword list that the help file has.
QString PageForKeywords(const QString& helpFile, const QString& keywords) {
  const QStringList words = keywords.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (QString word : words) {
    word = word.trimmed();
    if (word.isEmpty()) continue;
    const QString page = word.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ? word : word + QStringLiteral(".html");
    if (!LocateHelpPage(helpFile, page).isEmpty()) return page;
  }
  return QString();
}

int32_t ShowPopup(const HelpRequest& request) {
  QString text = request.popup.pszText;
  if (text.isEmpty() && request.popup.idString != 0 && !request.topic.isEmpty()) {
    const qsizetype sep = request.file.indexOf(QLatin1String("::/"));
    const QString helpFile = sep >= 0 ? request.file.left(sep) : request.file;
    const QString source = LocateHelpPage(helpFile, request.topic);
    QString content;
    if (!source.isEmpty() && ReadTextFile(source, content)) text = PopupTopicText(content, request.popup.idString);
  }
  if (!text.isEmpty()) QWhatsThis::showText(QPoint(request.popup.ptX, request.popup.ptY), text, request.owner);
  return 0;
}

}  // namespace

QString PopupTopicText(const QString& popupFileText, int32_t id) {
  static const QRegularExpression topicLine(QStringLiteral("^\\.topic\\s+(\\S+)"), QRegularExpression::CaseInsensitiveOption);
  QString text = popupFileText;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  const QStringList lines = text.split(QLatin1Char('\n'));
  QStringList found;
  bool inTopic = false;
  for (const QString& line : lines) {
    const QRegularExpressionMatch m = topicLine.match(line);
    if (m.hasMatch()) {
      if (inTopic) break;
      bool ok = false;
      const int32_t n = m.captured(1).toInt(&ok);
      inTopic = ok && n == id;
      continue;
    }
    if (inTopic) found << line;
  }
  return found.join(QLatin1Char('\n')).trimmed();
}

// A viewer of a window (the dialog help was asked from) belongs to it: the window manager keeps
// it in front of that window, also when the person goes back to the window, as an owned window
// stays in front of its owner. Only a dialog's type says so to the window manager (a transient
// window); its minimize and maximize boxes stay. A viewer of nobody is a window of its own.
namespace {
Qt::WindowFlags HelpViewerFlags(const QWidget* owner) {
  if (!owner) return Qt::Window;
  return Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
}
}  // namespace

HelpViewer::HelpViewer(const QString& helpFile, const QString& windowType, QWidget* owner)
    : QWidget(owner, HelpViewerFlags(owner)), helpFile_(helpFile), windowType_(windowType), handle_(NextHandle()) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("HelpViewer"));
  // Titled with the page it shows (ShowPage); the program's name until then.
  setWindowTitle(AppTitle);
  // At most the size that fits the screen with room to spare (the window manager places it over
  // the window that asked, whose top may be near the screen's).
  QSize size(900, 650);
  if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size() * 0.8);
  resize(size);

  cmdContents = new QToolButton(this);
  cmdContents->setText(QStringLiteral("Contents"));
  cmdBack = new QToolButton(this);
  cmdBack->setText(QStringLiteral("Back"));
  cmdForward = new QToolButton(this);
  cmdForward->setText(QStringLiteral("Forward"));
  Browser = new WebView(this);

  auto* bar = new QHBoxLayout();
  bar->addWidget(cmdContents);
  bar->addWidget(cmdBack);
  bar->addWidget(cmdForward);
  bar->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(bar);
  layout->addWidget(Browser, 1);

  connect(cmdContents, &QToolButton::clicked, this, [this] { ShowPage(QString::fromLatin1(kHelpContentsPage)); });
  connect(cmdBack, &QToolButton::clicked, Browser, &WebView::back);
  connect(cmdForward, &QToolButton::clicked, Browser, &WebView::forward);
  // A page reached through a link or Back titles the window as the first page did.
  connect(Browser, &WebView::titleChanged, this, [this](const QString& title) {
    const QString text = title.simplified();
    if (!text.isEmpty() && !text.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)) setWindowTitle(text);
  });
}

void HelpViewer::ShowPage(const QString& page) {
  page_ = page;
  file_ = LocateHelpPage(helpFile_, page);
  setWindowTitle(file_.isEmpty() ? QStringLiteral("Page not found") : HelpPageCaption(file_, page));
  if (!file_.isEmpty()) {
    QUrl url = QUrl::fromLocalFile(file_);
    const qsizetype anchor = page.indexOf(QLatin1Char('#'));
    if (anchor >= 0) url.setFragment(page.mid(anchor + 1));
    Browser->load(url);
    return;
  }
  // What a missing page shows is the viewer's own affair: a notice in its window, no message box.
  const QString html = QStringLiteral("<html><body><h3>Page not found</h3><p>The page \"") + page.toHtmlEscaped() +
                       QStringLiteral("\" is not in the help file ") + helpFile_.toHtmlEscaped() +
                       QStringLiteral(".</p></body></html>");
  Browser->setHtml(html);
}

QList<HelpViewer*> OpenHelpViewers() {
  QList<HelpViewer*> open;
  for (const QPointer<HelpViewer>& v : Viewers()) {
    if (v) open.append(v);
  }
  return open;
}

int32_t ShowHelpRequestInViewer(const HelpRequest& request) {
  Viewers().removeAll(nullptr);
  switch (request.command) {
    case HH_CLOSE_ALL:
      // The viewer windows; help tabs belong to their main window and stay.
      for (HelpViewer* v : OpenHelpViewers()) v->close();
      return 0;
    case HH_DISPLAY_TEXT_POPUP:
      return ShowPopup(request);
    case HH_KEYWORD_LOOKUP:
    case HH_ALINK_LOOKUP: {
      QString page = PageForKeywords(request.file, request.link.pszKeywords);
      if (page.isEmpty()) page = request.link.pszUrl;
      if (page.isEmpty()) {
        if (!request.link.pszMsgText.isEmpty())
          ShowMessage(request.link.pszMsgText, vbOKOnly | vbInformation, request.link.pszMsgTitle);
        return 0;
      }
      HelpRequest topic = request;
      if (!request.link.pszWindow.isEmpty()) topic.file += QLatin1Char('>') + request.link.pszWindow;
      return ShowRequestPage(topic, page);
    }
    case HH_DISPLAY_TOPIC:
      // A request without a topic (the keyword lookup's first step, or Help before any command)
      // shows the start page; an open viewer window keeps its page.
      if (request.topic.isEmpty()) return ShowRequestPage(request, QString::fromLatin1(kHelpDefaultPage), true);
      return ShowRequestPage(request, request.topic);
    case HH_HELP_CONTEXT:
      return ShowRequestPage(request, QString::number(request.topicId) + QStringLiteral(".html"));
    default:  // contents, index and search all start at the contents page
      return ShowRequestPage(request, QString::fromLatin1(kHelpContentsPage));
  }
}

QString HelpTabKey(const QString& helpFile, const QString& page) {
  const QString found = LocateHelpPage(helpFile, page);
  for (const QString& file : {helpFile, UnpackedHelpFile(helpFile)}) {
    const QString folder = HelpPagesFolder(file) + QLatin1Char('/');
    if (!found.isEmpty() && found.startsWith(folder))
      return QStringLiteral("its:") + file + QStringLiteral("::/") + found.mid(folder.size());
  }
  QString name = page;
  const qsizetype anchor = name.indexOf(QLatin1Char('#'));
  if (anchor >= 0) name.truncate(anchor);
  while (name.startsWith(QLatin1Char('/'))) name = name.mid(1);
  return QStringLiteral("its:") + helpFile + QStringLiteral("::/") + name;
}

QString HelpPageCaption(const QString& pageFile, const QString& page) {
  static const QRegularExpression title(QStringLiteral("<title[^>]*>([^<]*)</title>"),
                                        QRegularExpression::CaseInsensitiveOption);
  QString content;
  if (!pageFile.isEmpty() && ReadTextFile(pageFile, content)) {
    const QString text = title.match(content).captured(1).simplified();
    if (!text.isEmpty()) return text;
  }
  return page;
}

HelpAskedFrom::HelpAskedFrom(QWidget* widget) : previous_(AskedFrom()) { AskedFrom() = widget; }
HelpAskedFrom::~HelpAskedFrom() { AskedFrom() = previous_; }

frmMain* HelpWindowFor(QWidget* owner) {
  for (QWidget* w = owner; w; w = w->parentWidget()) {
    if (auto* window = qobject_cast<frmMain*>(w)) return window;
  }
  for (QWidget* w = QApplication::activeWindow(); w; w = w->parentWidget()) {
    if (auto* window = qobject_cast<frmMain*>(w)) return window;
  }
  if (frmMain* root = RootMainForm()) return root;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<frmMain*>(w)) return window;
  }
  return nullptr;
}

HelpViewerFunction SetHelpViewer(HelpViewerFunction viewer) {
  HelpViewerFunction previous = std::move(InstalledViewer());
  InstalledViewer() = std::move(viewer);
  return previous;
}

int32_t HtmlHelpRequest(const HelpRequest& request) {
  if (InstalledViewer()) return InstalledViewer()(request);
  return ShowHelpRequestInViewer(request);
}

}  // namespace tl
