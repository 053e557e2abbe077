#include "print/ui/frmPrintPreview.h"

#include "shared/TextChecks.h"
#include "shared/WorkFile.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QPageSetupDialog>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "print/ui/ViewPrintable.h"
#include "shared/AppGlobals.h"
#include "shared/ui/WindowPlacement.h"

namespace tl::print {

namespace {

QRect TwipRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int left) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(TwipRect(left, 0, 1635, 375));
  return b;
}

}  // namespace

std::function<bool(QPrinter&, QWidget*)>& frmPrintPreview::PageSetupDialog() {
  static std::function<bool(QPrinter&, QWidget*)> dialog = [](QPrinter& printer, QWidget* parent) {
    QPageSetupDialog d(&printer, parent);
    return d.exec() == QDialog::Accepted;
  };
  return dialog;
}

std::function<bool(QPrinter&, QWidget*)>& frmPrintPreview::PrintDialog() {
  static std::function<bool(QPrinter&, QWidget*)> dialog = [](QPrinter& printer, QWidget* parent) {
    QPrintDialog d(&printer, parent);
    return d.exec() == QDialog::Accepted;
  };
  return dialog;
}

frmPrintPreview::frmPrintPreview(QWidget* parent)
    : QWidget(parent, Qt::Window), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  setObjectName(QStringLiteral("frmPrintPreview"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Print Preview"));
  // A page at its actual size across (with the preview's margins and scroll bar), and most of the
  // screen's height: a smaller window shows a corner of the page.
  QSize opening(TwipsToPixels(8790), TwipsToPixels(7200));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    opening = QSize(std::min(room.width() * 9 / 10, std::max(opening.width(), 940)),
                    std::max(opening.height(), room.height() * 17 / 20));
  }
  resize(opening);

  Frame1 = new QGroupBox(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(TwipRect(60, 60, 8715, 735));
  Picture1 = new QWidget(Frame1);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setGeometry(TwipRect(120, 240, 6435, 435));
  cmdPrint = Button(Picture1, "cmdPrint", QStringLiteral("&Print..."), 0);
  cmdSetup = Button(Picture1, "cmdSetup", QStringLiteral("Pa&ge Setup..."), 1740);
  cmdClose = Button(Picture1, "cmdClose", QStringLiteral("&Close"), 3480);
  cmdPrintSetup = new QPushButton(QStringLiteral("Print &Setup..."), this);
  cmdPrintSetup->setObjectName(QStringLiteral("cmdPrintSetup"));
  cmdPrintSetup->hide();
  // The window's own keys: Escape closes as Close does.
  cmdClose->setShortcut(QKeySequence(Qt::Key_Escape));

  VP = new QPrintPreviewWidget(printer_.get(), this);
  VP->setObjectName(QStringLiteral("VP"));
  VP->setGeometry(TwipRect(0, 840, 8775, 6315));
  connect(VP, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) { PrintDocument(*printer); });

  connect(cmdPrint, &QPushButton::clicked, this, &frmPrintPreview::cmdPrint_Click);
  connect(cmdSetup, &QPushButton::clicked, this, &frmPrintPreview::cmdSetup_Click);
  connect(cmdClose, &QPushButton::clicked, this, &frmPrintPreview::cmdClose_Click);
  connect(cmdPrintSetup, &QPushButton::clicked, this, &frmPrintPreview::cmdPrintSetup_Click);

  RestoreFormPosition(this);
  RestoreFormSize(this);
  // A size remembered from a window too small to read a page in is not taken again.
  if (width() < opening.width() / 2 || height() < opening.height() / 2) resize(opening);
}

frmPrintPreview::~frmPrintPreview() = default;

void frmPrintPreview::ApplyMargins() { SetDeviceMargins(*printer_, doc_.margins); }

void frmPrintPreview::Start(const QString& title, QAbstractItemView* fontOf) {
  doc_ = GridDocument();
  doc_.margins = ReadPageMargins();
  ApplyMargins();
  doc_.name = AppTitle + QStringLiteral(" - ") + title;
  // The print dialog offers "<document name>.pdf" as the file to print to: the name must be one a
  // file can have (the program's title holds a "/").
  printer_->setDocName(LegalFileName(doc_.name));
  doc_.font = fontOf ? fontOf->font() : font();
  doc_.header = TitleHeader(title);
  doc_.footer = DateFooter();
}

void frmPrintPreview::Show() {
  VP->updatePreview();
  VP->setZoomFactor(1.0);
  // The document is shown from the top of its first page, where its header is.
  if (auto* pages = VP->findChild<QAbstractScrollArea*>())
    pages->verticalScrollBar()->setValue(pages->verticalScrollBar()->minimum());
}

void frmPrintPreview::Render(const std::optional<TabPrintRequest>& tab) {
  RenderKind = 1;
  if (tab) LastBrowser = tab;
  if (!LastBrowser) return;
  const TabPrintRequest& t = *LastBrowser;
  Start(t.tableName, t.grid);
  if (t.rows > 0) doc_.sections.push_back({PrintableView(t.grid), QString(), QString(), false});
  PrintSection audit;
  audit.grid = PrintableView(t.lineage);
  audit.header = GetMessageText(484, QStringLiteral("Audit Trail For ")) + t.tableName + QStringLiteral("||") +
                 GetMessageText(674, QStringLiteral("Page")) + QStringLiteral(" %d");
  audit.newPage = true;
  doc_.sections.push_back(audit);
  Show();
}

void frmPrintPreview::RenderGrid(QAbstractItemView* grid, const QString& title) {
  RenderKind = 0;
  twoGrids_ = false;
  LastTitle = title;
  LastGrid = grid;
  Start(title, grid);
  doc_.sections.push_back({PrintableView(grid), QString(), QString(), false});
  Show();
}

void frmPrintPreview::Render2Grids(QAbstractItemView* grid1, const QString& title1, QAbstractItemView* grid2,
                                   const QString& title2) {
  RenderKind = 0;
  // Both grids are remembered, so that a rebuilt document still holds the second one.
  twoGrids_ = true;
  LastTitle = title1;
  LastGrid = grid1;
  LastTitle2 = title2;
  LastGrid2 = grid2;
  Start(title1, grid1);
  doc_.sections.push_back({PrintableView(grid1), QString(), QString(), false});
  doc_.sections.push_back({PrintableView(grid2), QString(), title2, false});
  Show();
}

void frmPrintPreview::ReRender() {
  if (RenderKind == 1)
    Render(std::nullopt);
  else if (twoGrids_)
    Render2Grids(LastGrid, LastTitle, LastGrid2, LastTitle2);
  else
    RenderGrid(LastGrid, LastTitle);
}

int frmPrintPreview::PrintDocument(QPagedPaintDevice& device) {
  // A few pages are laid out at once; more show how far the layout has come.
  constexpr long long kQuietRows = 2000;
  const long long total = doc_.TotalRows();
  if (total <= kQuietRows) {
    doc_.progress = nullptr;
    return doc_.Print(device);
  }
  ShowStatus(doc_.name, GetMessageText(-1, QStringLiteral("Laying out pages...")), Variant(), 0);
  doc_.progress = [](long long done, long long all) {
    SetStatus(std::nullopt, std::nullopt, Variant(), static_cast<int>(all > 0 ? done * 100 / all : 0));
    return !StatusCancelled();
  };
  const int pages = doc_.Print(device);
  doc_.progress = nullptr;
  HideStatus();
  return pages;
}

int frmPrintPreview::PageCount() const { return VP->pageCount(); }

int frmPrintPreview::PrintToFile(const QString& pdfFile) {
  // Written under a work name beside the target and put in its place only when complete
  // (shared/WorkFile.h).
  WorkFile file(pdfFile);
  if (!file.Open() || !file.Device()) return 0;
  int pages = 0;
  {
    QPdfWriter pdf(file.Device());
    pdf.setTitle(doc_.name);
    pdf.setCreator(AppTitle);
    pdf.setResolution(printer_->resolution());
    pdf.setPageLayout(printer_->pageLayout());
    pages = PrintDocument(pdf);
  }
  if (pages == 0 || !file.PutInPlace()) return 0;
  return pages;
}

void frmPrintPreview::cmdPrint_Click() {
  if (!PrintDialog()(*printer_, this)) return;
  PrintDocument(*printer_);
  close();
}

void frmPrintPreview::cmdSetup_Click() {
  ApplyMargins();
  PageSetupDialog()(*printer_, this);
  // Stored whatever the answer: a cancelled dialog leaves the margins as they were.
  WritePageMargins(DeviceMargins(*printer_));
  ReRender();
}

void frmPrintPreview::cmdPrintSetup_Click() {
  PrintDialog()(*printer_, this);
  ReRender();
}

void frmPrintPreview::cmdClose_Click() { close(); }

void frmPrintPreview::closeEvent(QCloseEvent* event) {
  if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
    SaveFormPosition(this);
    SaveFormSize(this);
  }
  QWidget::closeEvent(event);
}

void frmPrintPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width();
  Frame1->setGeometry(TwipsToPixels(60), Frame1->y(), std::max(0, w - TwipsToPixels(120)), Frame1->height());
  Picture1->move(std::max(0, (Frame1->width() - Picture1->width()) / 2), Picture1->y());
  const int top = Frame1->y() + Frame1->height();
  VP->setGeometry(0, top, w, std::max(0, height() - top));
}

frmPrintPreview* NewPrintPreview(QWidget* owner) {
  auto* form = new frmPrintPreview(nullptr);
  // Shown without owner, so that the main window stays usable; it goes with the main window.
  if (owner) QObject::connect(owner, &QObject::destroyed, form, &QWidget::close);
  PositionForm(form, 0, owner);
  form->show();
  QApplication::processEvents();
  return form;
}

}  // namespace tl::print
