#include "workspace/tabs/TabControls.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>

#include <utility>

#include "workspace/tabs/RecordsetGridModel.h"

namespace tl {

AdoDataControl::AdoDataControl(QWidget* parent) : QLabel(parent) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  setIndent(4);
}

AdoDataControl::~AdoDataControl() = default;

void AdoDataControl::SetRecordset(const std::shared_ptr<ado::Recordset>& rs, long long rowLimit) {
  // The new model comes first: a grid still bound to the old one is rebound by the caller.
  std::unique_ptr<RecordsetGridModel> old = std::move(model_);
  rs_ = rs;
  if (rs) model_ = std::make_unique<RecordsetGridModel>(rs, rowLimit, Mode == 1);
  old.reset();
}

namespace {

// The browser toolbar of a web tab: one button per key, the key as the action's object name.
QToolBar* NewBrowserToolbar(QWidget* parent) {
  auto* bar = new QToolBar(parent);
  bar->setIconSize(QSize(16, 16));
  const std::pair<const char*, QStyle::StandardPixmap> buttons[] = {{"Back", QStyle::SP_ArrowBack},
                                                                    {"Forward", QStyle::SP_ArrowForward},
                                                                    {"Stop", QStyle::SP_BrowserStop},
                                                                    {"Refresh", QStyle::SP_BrowserReload},
                                                                    {"Home", QStyle::SP_DirHomeIcon},
                                                                    {"svHome", QStyle::SP_ComputerIcon},
                                                                    {"Fave", QStyle::SP_DirLinkIcon}};
  for (const auto& [key, icon] : buttons) {
    QAction* button = bar->addAction(bar->style()->standardIcon(icon), QString::fromLatin1(key));
    button->setObjectName(QString::fromLatin1(key));
    // The product's own web page; the other buttons are named by their keys.
    if (button->objectName() == QLatin1String("svHome")) button->setText(QStringLiteral("Product Home Page"));
    if (button->objectName() == QLatin1String("Fave")) button->setText(QStringLiteral("Favorites"));
  }
  return bar;
}

}  // namespace

TabControlArrays::TabControlArrays(QWidget* frameMain, QWidget* window)
    : Grid(frameMain, [](QWidget* p) { return new FlexGrid(p); }),
      aGrid(frameMain, [](QWidget* p) { return new audit::LineageGrid(p); }),
      picSplitter(frameMain,
                  [](QWidget* p) {
                    auto* f = new QFrame(p);
                    // Drawn as the explorer pane's bars are: a raised line across.
                    f->setFrameShape(QFrame::HLine);
                    f->setFrameShadow(QFrame::Raised);
                    f->setCursor(Qt::SizeVerCursor);
                    f->setEnabled(false);
                    return f;
                  }),
      AdoDC(frameMain, [](QWidget* p) { return new AdoDataControl(p); }),
      WebBrowser1(frameMain, [](QWidget* p) { return new WebView(p); }),
      cmbAddress(frameMain,
                 [](QWidget* p) {
                   auto* c = new QComboBox(p);
                   c->setEditable(true);
                   c->setEditText(QStringLiteral("Combo1"));
                   // An empty box says what it takes, as its label would.
                   c->lineEdit()->setPlaceholderText(QStringLiteral("Address"));
                   return c;
                 }),
      // The address label sits on the window itself, not in the tab area.
      lblAddress(window, [](QWidget* p) { return new QLabel(QStringLiteral("Address"), p); }),
      tbBrowser(frameMain, NewBrowserToolbar),
      FolderView1(frameMain, [](QWidget* p) { return new FolderView(p); }) {}

int TabControlArrays::NewControlIndex() const {
  const int top = Grid.UBound();
  for (int i = 1; i <= top; ++i)
    if (!Grid.IsLoaded(i)) return i;
  return top + 1;
}

void TabControlArrays::UnloadAll(int index) {
  Grid.Unload(index);
  aGrid.Unload(index);
  picSplitter.Unload(index);
  AdoDC.Unload(index);
  WebBrowser1.Unload(index);
  cmbAddress.Unload(index);
  lblAddress.Unload(index);
  tbBrowser.Unload(index);
  FolderView1.Unload(index);
}

}  // namespace tl
