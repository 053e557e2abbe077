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

// The browser toolbar of a web tab: one button per key, the key as the action's object name and
// the caption as its text (the tooltip).
QToolBar* NewBrowserToolbar(QWidget* parent) {
  auto* bar = new QToolBar(parent);
  bar->setIconSize(QSize(16, 16));
  struct Button {
    const char* key;
    const char* caption;
    QStyle::StandardPixmap icon;
  };
  const Button buttons[] = {{"Back", "Back", QStyle::SP_ArrowBack},
                            {"Forward", "Forward", QStyle::SP_ArrowForward},
                            {"Stop", "Stop", QStyle::SP_BrowserStop},
                            {"Refresh", "Refresh", QStyle::SP_BrowserReload},
                            {"Home", "Home", QStyle::SP_DirHomeIcon},
                            {"svHome", "Product Home Page", QStyle::SP_ComputerIcon},
                            {"Fave", "Favorites", QStyle::SP_DirLinkIcon}};
  for (const Button& b : buttons)
    bar->addAction(bar->style()->standardIcon(b.icon), QString::fromLatin1(b.caption))->setObjectName(QString::fromLatin1(b.key));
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
