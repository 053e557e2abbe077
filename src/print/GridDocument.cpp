#include "print/GridDocument.h"

#include <QDate>
#include <QFontMetricsF>
#include <QLocale>
#include <QMarginsF>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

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

// A cell's text with its line breaks (a description's "\r\n") as the painter breaks lines.
QString PrintedText(const QString& text) {
  if (!text.contains(QLatin1Char('\r'))) return text;
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

bool IsMultiLine(const QString& text) { return text.contains(QLatin1Char('\n')); }

// Draws the rows of the documents' grids on a device, page after page.
class PageWriter {
 public:
  PageWriter(QPagedPaintDevice& device, QPainter& painter, const GridDocument& doc)
      : device_(device), p_(painter), doc_(doc), header_(doc.header) {
    UseFont(doc.font);
    width_ = device.width();
    bodyTop_ = line_ * 2;
    bodyBottom_ = device.height() - line_ * 2;
    y_ = bodyTop_;
  }

  bool Stopped() const { return stopped_; }

  // The pages drawn, the last one finished.
  int Finish() {
    EndPage();
    return page_;
  }

  void Section(const PrintSection& section) {
    if (section.newPage && used_) NewPage();
    if (!section.header.isEmpty()) header_ = section.header;
    UseFont(doc_.font);
    if (!section.caption.isEmpty()) {
      Room(2);
      if (stopped_) return;
      p_.setFont(bold_);
      p_.drawText(QRectF(0, y_, width_, line_), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, section.caption);
      p_.setFont(font_);
      y_ += line_;
      used_ = true;
    }
    if (!section.grid) return;
    const PrintableGrid& grid = *section.grid;
    columns_ = grid.Columns();
    if (columns_.empty()) return;
    Fit(grid);
    const int rows = grid.RowCount();
    // Columns that do not fit across the page go on the following pages, band after band.
    for (size_t band = 0; band < bands_.size(); ++band) {
      if (band > 0) {
        NewPage();
        if (stopped_) return;
      }
      band_ = bands_[band];
      Room(2);
      if (stopped_) return;
      Heading();
      for (int r = 0; r < rows; ++r) {
        if (band == 0) ++rowsDone_;
        const double height = RowHeight(grid, r);
        if (y_ + height > bodyBottom_ && y_ > bodyTop_) {
          NewPage();
          if (stopped_) return;
          Heading();
        }
        const double indent = grid.RowLevel(r) * line_;
        double x = 0;
        // The cells of a row taller than one line start at its top, beside the first line of the
        // tallest value.
        const bool tall = height > line_ * 1.01;
        for (const size_t c : band_) {
          const double inset = c == 0 ? indent : 0;
          Cell(QRectF(x + inset, y_, widths_[c] - inset, height), PrintedText(grid.Cell(r, static_cast<int>(c))),
               columns_[c].alignRight, false, tall);
          x += widths_[c];
        }
        y_ += height;
      }
    }
    y_ += line_ / 2;
    UseFont(doc_.font);
  }

 private:
  // The smallest body font a grid is shrunk to before its columns are carried onto more pages.
  static constexpr double kFloorPoints = 7.0;
  // Rows read to size the columns: enough to see the widest values of an ordinary table, few
  // enough that a grid of millions of rows is not read twice.
  static constexpr int kSampleRows = 2000;

  void UseFont(const QFont& font) {
    font_ = font;
    bold_ = font;
    bold_.setBold(true);
    p_.setFont(font_);
    fm_.emplace(font_, &device_);
    boldFm_.emplace(bold_, &device_);
    line_ = fm_->height() * 1.25;
    pad_ = line_ * 0.15;
  }

  // Each column as wide as its widest value (of the first rows) and the longest word of its
  // heading; then, when the grid is wider than the page, a smaller font down to kFloorPoints; and
  // when even that is too wide, bands of columns that each fit across a page.
  void Fit(const PrintableGrid& grid) {
    const int sample = std::min(grid.RowCount(), kSampleRows);
    // Widths in the font in use, measured (not scaled: a smaller font's hinting does not shrink
    // text in proportion), with room for a blank between neighbours.
    auto measure = [&] {
      widths_.assign(columns_.size(), 0);
      const double gap = 2 * pad_ + fm_->horizontalAdvance(QLatin1Char(' '));
      for (size_t c = 0; c < columns_.size(); ++c) {
        double widest = 0;
        for (const QString& word : columns_[c].heading.split(QLatin1Char(' '), Qt::SkipEmptyParts))
          widest = std::max(widest, boldFm_->horizontalAdvance(word));
        for (int r = 0; r < sample; ++r) {
          // A value of several lines is as wide as its widest line.
          const QString text = PrintedText(grid.Cell(r, static_cast<int>(c)));
          double width = 0;
          if (IsMultiLine(text)) {
            for (const QString& line : text.split(QLatin1Char('\n'))) width = std::max(width, fm_->horizontalAdvance(line));
          } else {
            width = fm_->horizontalAdvance(text);
          }
          widest = std::max(widest, width + (c == 0 ? grid.RowLevel(r) * line_ : 0));
        }
        widths_[c] = std::max(std::ceil(widest) + gap, line_);
      }
      double total = 0;
      for (double w : widths_) total += w;
      return total;
    };
    const double total = measure();
    if (total > width_ && font_.pointSizeF() > 0) {
      const double scale = std::max(width_ / total, kFloorPoints / font_.pointSizeF());
      if (scale < 1.0) {
        QFont smaller = font_;
        smaller.setPointSizeF(std::max(kFloorPoints, font_.pointSizeF() * scale * 0.98));
        UseFont(smaller);
        measure();
      }
    }
    // Bands of whole columns; a column wider than the page has a band of its own and its values
    // wrap inside it. Every band after the first begins with the first column again, so that the
    // rows of a continued page can be matched (unless that column takes much of the page); a
    // column wider than the room beside it wraps there, so that a label and its value (the
    // lineage's) stay on one page.
    for (double& w : widths_) w = std::min(w, width_);
    const bool repeatFirst = widths_.size() > 1 && widths_[0] <= width_ / 2;
    if (repeatFirst)
      for (size_t c = 1; c < widths_.size(); ++c) widths_[c] = std::min(widths_[c], width_ - widths_[0]);
    bands_.clear();
    std::vector<size_t> band;
    size_t own = 0;  // columns of the band that are not the repeated one
    double used = 0;
    for (size_t c = 0; c < widths_.size(); ++c) {
      if (own > 0 && used + widths_[c] > width_ + 0.5) {
        bands_.push_back(band);
        band.clear();
        own = 0;
        used = 0;
        if (repeatFirst && widths_[0] + widths_[c] <= width_ + 0.5) {
          band.push_back(0);
          used = widths_[0];
        }
      }
      band.push_back(c);
      ++own;
      used += widths_[c];
    }
    bands_.push_back(band);
  }

  // A row is one line unless a value holds several lines (a description) or is wider than its
  // column (one past the rows measured) and wraps.
  double RowHeight(const PrintableGrid& grid, int r) const {
    double height = line_;
    for (const size_t c : band_) {
      const double inner = widths_[c] - 2 * pad_;
      const QString text = PrintedText(grid.Cell(r, static_cast<int>(c)));
      if (inner <= 0 || (!IsMultiLine(text) && fm_->horizontalAdvance(text) <= inner)) continue;
      const QRectF need = fm_->boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWrapAnywhere, text);
      height = std::max(height, need.height() * 1.25);
    }
    return std::min(height, bodyBottom_ - bodyTop_);
  }

  // Headings wrap at their blanks.
  void Heading() {
    p_.setFont(bold_);
    double height = line_;
    for (const size_t c : band_) {
      const QRectF need = boldFm_->boundingRect(QRectF(0, 0, std::max(1.0, widths_[c] - 2 * pad_), 1e6),
                                                Qt::TextWordWrap, columns_[c].heading);
      height = std::max(height, need.height() * 1.25);
    }
    double x = 0;
    for (const size_t c : band_) {
      Cell(QRectF(x, y_, widths_[c], height), columns_[c].heading, columns_[c].alignRight, true);
      x += widths_[c];
    }
    p_.setFont(font_);
    y_ += height;
    p_.drawLine(QPointF(0, y_ - line_ * 0.1), QPointF(x, y_ - line_ * 0.1));
    used_ = true;
  }

  // A value is never cut short: one wider than its box wraps onto more lines of the row, and each
  // line of a value of several lines is printed.
  void Cell(const QRectF& box, const QString& text, bool right, bool heading, bool top = false) {
    QRectF inner = box.adjusted(pad_, 0, -pad_, 0);
    if (inner.width() <= 0) return;
    const int wrap = heading ? Qt::TextWordWrap : Qt::TextWrapAnywhere;
    int vertical = Qt::AlignVCenter;
    if (top) {
      // As far down as a line of one row stands in its box.
      inner.setTop(inner.top() + (line_ - fm_->height()) / 2);
      vertical = Qt::AlignTop;
    }
    p_.drawText(inner, (right ? Qt::AlignRight : Qt::AlignLeft) | vertical | wrap, text);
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
    // Header and footer keep the document's font whatever size a wide grid's rows took.
    const QFont rows = p_.font();
    p_.setFont(doc_.font);
    const double line = QFontMetricsF(doc_.font, &device_).height() * 1.25;
    Parts(SplitHeaderText(header_, page_), 0, line);
    Parts(SplitHeaderText(doc_.footer, page_), device_.height() - line, line);
    p_.setFont(rows);
  }

  void Parts(const HeaderParts& parts, double top, double line) {
    const QRectF box(0, top, width_, line);
    p_.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, parts.left);
    p_.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, parts.centre);
    p_.drawText(box, Qt::AlignRight | Qt::AlignVCenter, parts.right);
  }

  QPagedPaintDevice& device_;
  QPainter& p_;
  const GridDocument& doc_;
  QString header_;
  QFont font_;
  QFont bold_;
  std::optional<QFontMetricsF> fm_, boldFm_;
  double line_ = 0;
  double pad_ = 0;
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
  std::vector<std::vector<size_t>> bands_;  // the columns printed together, page after page
  std::vector<size_t> band_;                // the band being printed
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
