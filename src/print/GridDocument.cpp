#include "print/GridDocument.h"

#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

#include "shared/AppGlobals.h"
#include "shared/Settings.h"

namespace tl::print {

namespace {

const QString kSection = QStringLiteral("Settings");

int ReadMargin(const char* key) {
  const int value = ReadSetting(kSection, QString::fromLatin1(key), 1080, true).ToLong();
  // A margin below zero cannot be laid out; a stored one is taken as none.
  return std::max(0, value);
}

QString PageWord() { return GetMessageText(674, QStringLiteral("Page")) + QStringLiteral(" %d"); }

// Draws the rows of the documents' grids on a device, page after page.
class PageWriter {
 public:
  PageWriter(QPagedPaintDevice& device, QPainter& painter, const GridDocument& doc)
      : device_(device), p_(painter), doc_(doc), header_(doc.header) {
    dpi_ = device.logicalDpiY();
    p_.setFont(doc.font);
    bold_ = doc.font;
    bold_.setBold(true);
    const QFontMetricsF fm(doc.font, &device);
    line_ = fm.height() * 1.25;
    width_ = device.width();
    bodyTop_ = line_ * 2;
    bodyBottom_ = device.height() - line_ * 2;
    y_ = bodyTop_;
  }

  double Px(int twips) const { return twips * dpi_ / 1440.0; }

  bool Stopped() const { return stopped_; }

  // The pages drawn, the last one finished.
  int Finish() {
    EndPage();
    return page_;
  }

  void Section(const PrintSection& section) {
    if (section.newPage && used_) NewPage();
    if (!section.header.isEmpty()) header_ = section.header;
    if (!section.caption.isEmpty()) {
      Room(2);
      if (stopped_) return;
      p_.setFont(bold_);
      p_.drawText(QRectF(0, y_, width_, line_), Qt::AlignLeft | Qt::AlignVCenter,
                  p_.fontMetrics().elidedText(section.caption, Qt::ElideRight, static_cast<int>(width_)));
      p_.setFont(doc_.font);
      y_ += line_;
      used_ = true;
    }
    if (!section.grid) return;
    const PrintableGrid& grid = *section.grid;
    columns_ = grid.Columns();
    Widths();
    Room(2);
    if (stopped_) return;
    Heading();
    const int rows = grid.RowCount();
    for (int r = 0; r < rows; ++r, ++rowsDone_) {
      if (y_ + line_ > bodyBottom_) {
        NewPage();
        if (stopped_) return;
        Heading();
      }
      const double indent = grid.RowLevel(r) * line_;
      double x = 0;
      for (size_t c = 0; c < columns_.size(); ++c) {
        const double inset = c == 0 ? indent : 0;
        Cell(QRectF(x + inset, y_, widths_[c] - inset, line_), grid.Cell(r, static_cast<int>(c)),
             columns_[c].alignRight);
        x += widths_[c];
      }
      y_ += line_;
    }
    y_ += line_ / 2;
  }

 private:
  // Column widths on the device, cut down together when the grid is wider than the page.
  void Widths() {
    widths_.clear();
    double total = 0;
    for (const GridColumn& c : columns_) {
      widths_.push_back(std::max(Px(c.widthTwips), line_));
      total += widths_.back();
    }
    if (total > width_ && total > 0)
      for (double& w : widths_) w *= width_ / total;
  }

  void Heading() {
    if (columns_.empty()) return;
    p_.setFont(bold_);
    double x = 0;
    for (size_t c = 0; c < columns_.size(); ++c) {
      Cell(QRectF(x, y_, widths_[c], line_), columns_[c].heading, columns_[c].alignRight);
      x += widths_[c];
    }
    p_.setFont(doc_.font);
    y_ += line_;
    p_.drawLine(QPointF(0, y_ - line_ * 0.1), QPointF(x, y_ - line_ * 0.1));
    used_ = true;
  }

  void Cell(const QRectF& box, const QString& text, bool right) {
    const double pad = line_ * 0.15;
    const QRectF inner = box.adjusted(pad, 0, -pad, 0);
    if (inner.width() <= 0) return;
    const QString shown = p_.fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(inner.width()));
    p_.drawText(inner, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, shown);
  }

  // A new page unless lines more lines fit on this one.
  void Room(int lines) {
    if (used_ && y_ + lines * line_ > bodyBottom_) NewPage();
  }

  void NewPage() {
    if (doc_.progress && !doc_.progress(rowsDone_, rowsTotal_)) {
      stopped_ = true;
      return;
    }
    EndPage();
    device_.newPage();
    ++page_;
    y_ = bodyTop_;
    used_ = false;
  }

  void EndPage() {
    Parts(SplitHeaderText(header_, page_), 0);
    Parts(SplitHeaderText(doc_.footer, page_), device_.height() - line_);
  }

  void Parts(const HeaderParts& parts, double top) {
    const QRectF box(0, top, width_, line_);
    p_.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, parts.left);
    p_.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, parts.centre);
    p_.drawText(box, Qt::AlignRight | Qt::AlignVCenter, parts.right);
  }

  QPagedPaintDevice& device_;
  QPainter& p_;
  const GridDocument& doc_;
  QString header_;
  QFont bold_;
  int dpi_ = 96;
  double line_ = 0;
  double width_ = 0;
  double bodyTop_ = 0;
  double bodyBottom_ = 0;
  double y_ = 0;
  bool used_ = false;
  int page_ = 1;
  bool stopped_ = false;
  long long rowsDone_ = 0;
  long long rowsTotal_ = doc_.TotalRows();
  std::vector<GridColumn> columns_;
  std::vector<double> widths_;
};

}  // namespace

PageMargins ReadPageMargins() {
  PageMargins m;
  m.top = ReadMargin("VPmarginTop");
  m.bottom = ReadMargin("VPmarginBottom");
  m.left = ReadMargin("VPmarginLeft");
  m.right = ReadMargin("VPmarginRight");
  return m;
}

void WritePageMargins(const PageMargins& margins) {
  WriteSetting(kSection, QStringLiteral("VPmarginTop"), margins.top);
  WriteSetting(kSection, QStringLiteral("VPmarginBottom"), margins.bottom);
  WriteSetting(kSection, QStringLiteral("VPmarginLeft"), margins.left);
  WriteSetting(kSection, QStringLiteral("VPmarginRight"), margins.right);
}

PageMargins DeviceMargins(const QPagedPaintDevice& device) {
  const QMarginsF m = device.pageLayout().margins(QPageLayout::Point) * 20.0;
  return {qRound(m.top()), qRound(m.bottom()), qRound(m.left()), qRound(m.right())};
}

void SetDeviceMargins(QPagedPaintDevice& device, const PageMargins& m) {
  device.setPageMargins(QMarginsF(m.left, m.top, m.right, m.bottom) / 20.0, QPageLayout::Point);
}

HeaderParts SplitHeaderText(const QString& format, int page) {
  QString text = format;
  text.replace(QLatin1String("%d"), QString::number(page));
  const QStringList parts = text.split(QLatin1Char('|'));
  return {parts.value(0), parts.value(1), parts.value(2)};
}

QString TitleHeader(const QString& title) { return title + QStringLiteral("||") + PageWord(); }

QString DateFooter() {
  return QLocale().toString(QDate::currentDate(), QStringLiteral("dd-MMM-yy")) + QStringLiteral("||") + PageWord();
}

long long GridDocument::TotalRows() const {
  long long total = 0;
  for (const PrintSection& section : sections)
    if (section.grid) total += section.grid->RowCount();
  return total;
}

int GridDocument::Print(QPagedPaintDevice& device) const {
  SetDeviceMargins(device, margins);
  QPainter painter;
  if (!painter.begin(&device)) return 0;
  PageWriter writer(device, painter, *this);
  for (const PrintSection& section : sections) {
    writer.Section(section);
    if (writer.Stopped()) break;
  }
  const int pages = writer.Finish();
  painter.end();
  return pages;
}

}  // namespace tl::print
