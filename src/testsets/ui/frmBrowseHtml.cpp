#include "testsets/ui/frmBrowseHtml.h"

#include "shared/ui/FormControls.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/startup/ShellGlobals.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl {

namespace {

constexpr char kFormName[] = "frmBrowseHtml";

}  // namespace

QUrl BrowseHtmlAddress(const QString& pathOrUrl) {
  // "C:" or a bare file name must not pass for a scheme: only two letters and more followed by
  // "://", or the schemes that need no slashes.
  const QUrl url(pathOrUrl);
  if (url.isValid() && url.scheme().size() > 1 &&
      (pathOrUrl.contains(QLatin1String("://")) || url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data")))
    return url;
  return QUrl::fromLocalFile(pathOrUrl);
}

frmBrowseHtml::frmBrowseHtml(QWidget* parent) : DialogForm(parent) {
  setObjectName(QString::fromLatin1(kFormName));
  setWindowTitle(QStringLiteral("Browse"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  WebBrowser1 = new WebView(this);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  // Links of the previewed page that would be program commands ("tl.") are refused by the view
  // and go nowhere: a preview runs nothing.
  frameButtons = new QGroupBox(this);
  frameButtons->setObjectName(QStringLiteral("frameButtons"));
  frameButtons->setFlat(true);
  cmdCopy = MakeFormButton(frameButtons, "cmdCopy", QStringLiteral("&Copy"), QStringLiteral("Copy to clipboard"));
  cmdCancel = MakeFormButton(frameButtons, "cmdCancel", QStringLiteral("C&lose"));
  auto* buttons = new QHBoxLayout(frameButtons);
  // 180 twips between Close and the right edge.
  buttons->setContentsMargins(TwipsToPixels(180), 4, TwipsToPixels(180), 4);
  buttons->addWidget(cmdCopy);
  buttons->addStretch(1);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(WebBrowser1, 1);
  layout->addWidget(frameButtons);
  resize(720, 560);
  connect(cmdCopy, &QPushButton::clicked, this, [this] { CopyPage(); });
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmBrowseHtml::Initialize(const std::vector<Variant>& args) {
  LocalizeShellForm(this);
  RestoreFormSize(this);
  RestoreFormPosition(this);
  const QString target = args.empty() ? QString() : args[0].ToString();
  if (!target.isEmpty()) WebBrowser1->setUrl(BrowseHtmlAddress(target));
  return true;
}

bool frmBrowseHtml::CopyPage(int waitMs) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  WebBrowser1->setFocus();
  // The engine copies asynchronously (its renderer hands the selection back later); the
  // clipboard's change signal says when it has arrived.
  bool arrived = false;
  const QMetaObject::Connection watch = connect(clipboard, &QClipboard::dataChanged, this, [&arrived] { arrived = true; });
  const QPointer<frmBrowseHtml> self(this);
  WebBrowser1->triggerPageAction(WebView::PageAction::SelectAll);
  WebBrowser1->triggerPageAction(WebView::PageAction::Copy);
  QElapsedTimer t;
  t.start();
  while (!arrived && self && t.elapsed() < waitMs) QApplication::processEvents(QEventLoop::AllEvents, 50);
  disconnect(watch);
  if (!self) return arrived;
  WebBrowser1->triggerPageAction(WebView::PageAction::Unselect);
  return arrived;
}

void frmBrowseHtml::done(int result) {
  // Only a normal window's size and place are kept: a maximised or minimised one keeps what its
  // last normal use stored.
  if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
    SaveFormSize(this);
    SaveFormPosition(this);
  }
  DialogForm::done(result);
}

void PreviewHtmlPage(QWidget* owner, const QString& path, const QString& caption) {
  std::unique_ptr<DialogForm> made = NewFormByName(QString::fromLatin1(kFormName));
  if (!made) made = std::make_unique<frmBrowseHtml>();
  if (!made->Initialize({Variant(path)})) return;
  if (!caption.isEmpty()) made->setWindowTitle(caption);
  // Owned by the owner's window from here on; deleted here unless that window took it along.
  QPointer<DialogForm> dialog = made.release();
  if (owner) dialog->setParent(owner->window(), dialog->windowFlags() | Qt::Dialog);
  dialog->exec();
  delete dialog.data();
}

void RegisterBrowseHtmlForm() {
  RegisterFormFactory(QString::fromLatin1(kFormName), [] { return std::make_unique<frmBrowseHtml>(); });
}

}  // namespace tl
