#include "testsets/ui/frmTestSetMain.h"

#include "data/access/DataAccess.h"
#include "data/ado/Ado.h"
#include "shared/AppGlobals.h"
#include "shared/HtmlTemplate.h"
#include "shared/Log.h"
#include "shared/TaggedFile.h"
#include "shared/Paths.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/Startup.h"
#include "testsets/TestSetStatus.h"
#include "testsets/modTestSets.h"
#include "testsets/ui/HtmlPreview.h"
#include "testsets/ui/frmBrowseHtml.h"
#include "testsets/ui/frmTestSetDataSource.h"
#include "testsets/ui/frmTestSetWizard1.h"
#include "testsets/ui/frmTestSetWizard2.h"
#include "testsets/ui/frmTestSetWizard3.h"
#include "testsets/ui/frmTextEditor.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QTimer>
#include <QVBoxLayout>

namespace tl {

QString TestSetDBFileOfTag(const QString& tag) {
  if (tag == QLatin1String("stock") || tag == QLatin1String("stock!")) return kStockTestSetsFile;
  return tag;
}

QString TestSetDBPathOfTag(const QString& tag) {
  const QString name = TestSetDBFileOfTag(tag);
  if (name.contains(u'/')) return name;
  return JoinPath(EnsureUserTestSets(), name);
}

QStringList PageLinkCommand(const QString& address, const QString& prefix) {
  QString a = address;
  const qsizetype q = a.indexOf(u'?');
  if (q >= 0) a.truncate(q);
  // Links are relative to the page's file, so a command begins the address's last segment; the
  // page's own address (or a folder of it that holds the prefix) is never taken for one.
  const qsizetype slash = a.lastIndexOf(u'/');
  if (!a.mid(slash + 1).startsWith(prefix, Qt::CaseInsensitive)) return {};
  QStringList parts = a.mid(slash + 1 + prefix.size()).split(u'.');
  while (parts.size() > 7) parts[6] += QLatin1Char('.') + parts.takeAt(7);
  for (QString& p : parts) p = QUrl::fromPercentEncoding(p.toUtf8());
  return parts;
}

frmTestSetMain::frmTestSetMain(QWidget* parent) : DialogForm(parent) {
  setWindowTitle(QStringLiteral("Tallomir Test Sets"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* outer = new QVBoxLayout(this);
  auto* frame = new QGroupBox(this);
  auto* inner = new QVBoxLayout(frame);
  WebBrowser1 = new WebView(frame);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  inner->addWidget(WebBrowser1);
  outer->addWidget(frame);
  setFixedSize(560, 520);
  WebBrowser1->BeforeNavigate = [this](const QUrl& url) {
    const QString address = url.toString(QUrl::RemoveQuery | QUrl::FullyEncoded);
    if (PageLinkCommand(address, QStringLiteral("sv.")).isEmpty()) return false;
    // The command may close this window: it runs after the navigation has been refused.
    QTimer::singleShot(0, this, [this, address] { HandleNavigation(address); });
    return true;
  };
  doForm = [this](const QString& form, const QString& tag) {
    if (parentForm_) parentForm_->DoForm(form, tag, false);
  };
  selectInManager = [this](const QString& key) {
    // No manager came up (its database would not open): there is nothing to select in.
    QWidget* current = parentForm_ ? parentForm_->CurrentForm.data() : nullptr;
    if (current) QMetaObject::invokeMethod(current, "TreeSelect", Q_ARG(QString, key));
  };
  exitProgram = [] { ProgramExit(); };
  showMainWindow = [this] {
    if (parentForm_) parentForm_->show();
  };
}

frmTestSetMain::~frmTestSetMain() {
  if (tConn) svCloseDB(tConn);
}

QString frmTestSetMain::PagePath() const { return JoinPath(TempFolder, QStringLiteral("svTempTestSetMain.html")); }

bool frmTestSetMain::Initialize(const std::vector<Variant>& args) {
  const QString tag = args.size() > 2 ? args[2].ToString() : QStringLiteral("stock");
  if (args.size() > 3) parentForm_ = qobject_cast<frmMain*>(VariantWidget(args[3]));
  // Owned by the main window, so that it stays in front of it.
  if (parentForm_) {
    setParent(parentForm_, windowFlags());
    parentForm_->installEventFilter(this);
  }
  bSkipMainWindow = true;
  const QString path = TestSetDBPathOfTag(tag);
  // A missing file must not become a new empty database.
  tConn = QFileInfo::exists(path) ? svOpenDB(path) : nullptr;
  if (!tConn) {
    const QString why = LastErrorText.isEmpty() ? QStringLiteral("Can't find database '") + path + QStringLiteral("'") : LastErrorText;
    ShowMessage(why + QStringLiteral(" (") + QString::number(LastErrorNumber) + QStringLiteral(")"), vbCritical);
    return false;
  }
  BuildPage();
  return true;
}

void frmTestSetMain::BuildPage() {
  QString page = ReadTemplateFile(QStringLiteral("TestSetMain"));
  const auto sub = [&page](const char* name) { return GetHtmlTemplate(page, QString::fromLatin1(name), false); };
  const QString listUn = sub("UnconfiguredTestSets"), rowUn = sub("UnconfiguredTestSetSelect");
  const QString listCf = sub("ConfiguredTestSets"), rowCf = sub("ConfiguredTestSetSelect");
  page = RemoveTemplatesBlock(page);
  const auto fill = [this, &page](bool configured, const QString& list, const QString& row, const QString& rowMark,
                                  const QString& listMark) {
    const CountFirstArray sets = ListTestSetsByState(tConn, configured);
    const int n = sets.empty() ? 0 : static_cast<int>(sets[0].ToLong());
    QString rows;
    for (int i = 1; i <= n && i < static_cast<int>(sets.size()); ++i) {
      // "ID|Category|Name": a name may itself hold "|", so only the first two split.
      const QString entry = sets[static_cast<size_t>(i)].ToString();
      const qsizetype a = entry.indexOf(u'|'), b = a < 0 ? -1 : entry.indexOf(u'|', a + 1);
      if (b < 0) continue;
      QString r = row;
      r.replace(QStringLiteral("%SetID%"), entry.left(a).toHtmlEscaped());
      r.replace(QStringLiteral("%SetName%"), entry.mid(b + 1).toHtmlEscaped());
      r.replace(QStringLiteral("%SetCategory%"), entry.mid(a + 1, b - a - 1).toHtmlEscaped());
      rows += r + QStringLiteral("\r\n");
    }
    QString l = list;
    l.replace(rowMark, rows);
    page.replace(listMark, l);
  };
  fill(false, listUn, rowUn, QStringLiteral("%UnconfiguredTestSetSelect%"), QStringLiteral("%UnconfiguredTestSets%"));
  fill(true, listCf, rowCf, QStringLiteral("%ConfiguredTestSetSelect%"), QStringLiteral("%ConfiguredTestSets%"));
  pageHtml_ = PointImagesAtDataFolder(page);
  WriteTextFile(PagePath(), pageHtml_, false);
  WebBrowser1->setUrl(QUrl::fromLocalFile(PagePath()));
}

bool frmTestSetMain::HandleNavigation(const QString& address) {
  const QStringList parts = PageLinkCommand(address, QStringLiteral("sv."));
  if (parts.isEmpty()) return false;
  const QString& word = parts.value(0);
  const QPointer<frmTestSetMain> self(this);
  if (word == QLatin1String("RunTestSets") || word == QLatin1String("ConfigureTestSets")) {
    bSkipMainWindow = true;
    doForm(QStringLiteral("frmTestSets"), word == QLatin1String("RunTestSets") ? QStringLiteral("stock!") : QStringLiteral("stock"));
    if (self) Unload();
  } else if (word == QLatin1String("ConfigureTestSet")) {
    bSkipMainWindow = true;
    doForm(QStringLiteral("frmTestSets"), QStringLiteral("stock"));
    if (self) selectInManager(QStringLiteral("TestSet=") + parts.value(1));
  } else if (word == QLatin1String("Sorvelin")) {
    bSkipMainWindow = false;
    Unload();
  } else if (word == QLatin1String("Close")) {
    bSkipMainWindow = true;
    exitProgram();
  }
  return true;
}

void frmTestSetMain::Unload() { close(); }

void frmTestSetMain::closeEvent(QCloseEvent* event) {
  if (tConn) svCloseDB(tConn);
  tConn.reset();
  if (!bSkipMainWindow && showMainWindow) showMainWindow();
  bSkipMainWindow = true;  // shown once
  DialogForm::closeEvent(event);
}

void frmTestSetMain::showEvent(QShowEvent* event) {
  DialogForm::showEvent(event);
  // Start-up shows the main window first; the start page belongs in front of it.
  BringToFront();
}

bool frmTestSetMain::eventFilter(QObject* watched, QEvent* event) {
  // A window manager keeps an owned window in front of its owner. On a bare X server nobody does:
  // the main window's native window is made anew when its first web page needs a GPU surface
  // (seconds after start-up) and lands on top of the start page. So the page follows each new
  // native window or re-show of the main window to the front itself.
  if (watched == parentForm_.data() && isVisible() &&
      (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show))
    BringToFront();
  return DialogForm::eventFilter(watched, event);
}

void frmTestSetMain::BringToFront() {
  QTimer::singleShot(0, this, [this] {
    if (!isVisible()) return;
    raise();
    activateWindow();
  });
}

void RegisterTestSetWizard() {
  RegisterFormFactory(QStringLiteral("frmTestSetMain"), []() -> std::unique_ptr<DialogForm> {
    auto form = std::make_unique<frmTestSetMain>();
    form->setAttribute(Qt::WA_DeleteOnClose);
    return form;
  });
  RegisterFormFactory(QStringLiteral("frmTestSetWizard1"), []() -> std::unique_ptr<DialogForm> {
    auto form = std::make_unique<frmTestSetWizard1>();
    form->setAttribute(Qt::WA_DeleteOnClose);
    return form;
  });
  RegisterFormFactory(QStringLiteral("frmTestSetWizard2"),
                      []() -> std::unique_ptr<DialogForm> { return std::make_unique<frmTestSetWizard2>(); });
  RegisterFormFactory(QStringLiteral("frmTestSetWizard3"),
                      []() -> std::unique_ptr<DialogForm> { return std::make_unique<frmTestSetWizard3>(); });
  RegisterFormFactory(QStringLiteral("frmTestSetDataSource"),
                      []() -> std::unique_ptr<DialogForm> { return std::make_unique<frmTestSetDataSource>(); });
  RegisterTextEditor();
  RegisterBrowseHtmlForm();
  SetHtmlPreview(&PreviewHtmlPage);
}

}  // namespace tl
