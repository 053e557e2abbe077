// Writing a workbook of the model to an .xlsx file with libxlsxwriter in constant-memory mode:
// every sheet is written row by row in rising order, the cells kept in memory merged with the
// rows of the sheet's row store, so a sheet of a million rows never sits in memory here either.
#include "excel/XLModel.h"

#include "data/ado/WorkbookReader.h"
#include "excel/WorkbookSaves.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"
#include "shared/TestPause.h"
#include "shared/WorkFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <optional>

namespace tl {

namespace {

// The 56-colour palette of the colour-index properties.
constexpr uint32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

bool PaletteColour(int index, uint32_t& rgb) {
  if (index < 1 || index > 56) return false;
  rgb = kPalette[index - 1];
  return true;
}

QByteArray CleanText(const QString& s) { return XLPlainText(s.size() > 32767 ? s.left(32767) : s); }

bool IsDateCellFormat(const QString& numberFormat) { return IsDateNumberFormat(0, numberFormat); }

// A number under a date format: the 1900 system's day number, which counts a day more below
// 1900-03-01 than the OLE date; nullopt for a date the system cannot hold (it then goes out as
// its text: a cell showing another day, or no day, would be worse).
std::optional<double> FileNumber(double d, bool dateFormat) {
  if (!dateFormat) return d;
  return WorkbookSerialFromOleDate(d);
}

QByteArray DateText(double d) { return XLFileText(Variant::Date(d).ToString()); }

class Formats {
 public:
  explicit Formats(lxw_workbook* wb) : wb_(wb) {}
  lxw_format* For(const XLStyle& s) {
    const QString key = s.Key();
    if (key.isEmpty()) return nullptr;
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    lxw_format* f = workbook_add_format(wb_);
    if (s.bold && *s.bold) format_set_bold(f);
    if (s.numberFormat) format_set_num_format(f, s.numberFormat->toUtf8().constData());
    if (s.hAlign) {
      switch (*s.hAlign) {
        case -4108: format_set_align(f, LXW_ALIGN_CENTER); break;
        case -4131: format_set_align(f, LXW_ALIGN_LEFT); break;
        case -4152: format_set_align(f, LXW_ALIGN_RIGHT); break;
        case 7: format_set_align(f, LXW_ALIGN_CENTER_ACROSS); break;
        default: break;
      }
    }
    if (s.vAlign) {
      switch (*s.vAlign) {
        case -4108: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
        case -4160: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
        case -4107: format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM); break;
        default: break;
      }
    }
    if (s.fontName) format_set_font_name(f, s.fontName->toUtf8().constData());
    if (s.fontSize) format_set_font_size(f, *s.fontSize);
    uint32_t rgb = 0;
    if (s.fontColorIndex && PaletteColour(*s.fontColorIndex, rgb)) format_set_font_color(f, rgb);
    if (s.interiorColorIndex && PaletteColour(*s.interiorColorIndex, rgb)) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, rgb);
    }
    if (s.bottomBorderWeight) {
      const int w = *s.bottomBorderWeight;
      format_set_bottom(f, w == -4138 ? LXW_BORDER_MEDIUM : w == 4 ? LXW_BORDER_THICK : LXW_BORDER_THIN);
    }
    if (s.wrap && *s.wrap) format_set_text_wrap(f);
    cache_[key] = f;
    return f;
  }

 private:
  lxw_workbook* wb_;
  std::map<QString, lxw_format*> cache_;
};

// Writes one cell; value kinds as the model holds them.
void WriteCell(lxw_worksheet* ws, int row, int col, const XLCell& cell, lxw_format* fmt, const QString& dateFormat,
               Formats& formats, const XLStyle& style) {
  const lxw_row_t r = static_cast<lxw_row_t>(row - 1);
  const lxw_col_t c = static_cast<lxw_col_t>(col - 1);
  const Variant& v = cell.value;
  // The number format the cell shows a number with: its own, or for a date the date format.
  const bool dated = v.IsDate() && !style.numberFormat;
  const bool underDateFormat = IsDateCellFormat(dated ? dateFormat : style.numberFormat.value_or(QString()));
  if (dated) {
    XLStyle withDate = style;
    withDate.numberFormat = dateFormat;
    fmt = formats.For(withDate);
  }
  if (!cell.link.isEmpty()) {
    // The link first: what is written to the cell next replaces the text it puts there and keeps
    // the link.
    const QByteArray url = CleanText(QStringLiteral("internal:") + cell.link);
    worksheet_write_url(ws, r, c, url.constData(), fmt);
  }
  if (!cell.formula.isEmpty()) {
    const QByteArray f = CleanText(cell.formula);
    if (v.IsString()) {
      worksheet_write_formula_str(ws, r, c, f.constData(), fmt, XLFileText(*v.StringPtr()).constData());
    } else if (v.IsEmpty() || v.IsNull()) {
      // No cached value: an empty one, not the writer's default of 0, which reads as a result.
      worksheet_write_formula_str(ws, r, c, f.constData(), fmt, "");
    } else {
      const double d = v.ToDouble();
      const std::optional<double> n = FileNumber(d, underDateFormat);
      if (!std::isfinite(d)) {
        // A number the file cannot hold (=1/0 cached as infinity): no cached value, as for a
        // plain value; the formula stays.
        worksheet_write_formula_str(ws, r, c, f.constData(), fmt, "");
      } else if (!n) {
        worksheet_write_formula_str(ws, r, c, f.constData(), fmt, DateText(d).constData());
      } else {
        worksheet_write_formula_num(ws, r, c, f.constData(), fmt, *n);
      }
    }
    return;
  }
  if (v.IsEmpty() || v.IsNull()) {
    if (fmt) worksheet_write_blank(ws, r, c, fmt);
    return;
  }
  if (const QString* s = v.StringPtr()) {
    worksheet_write_string(ws, r, c, XLFileText(*s).constData(), fmt);
  } else if (v.IsBool()) {
    worksheet_write_boolean(ws, r, c, v.ToBool() ? 1 : 0, fmt);
  } else if (v.IsError()) {
    worksheet_write_formula_str(ws, r, c, "=NA()", fmt, "#N/A");
  } else {
    const double d = v.OleValue();
    if (!std::isfinite(d)) {
      if (fmt) worksheet_write_blank(ws, r, c, fmt);
      return;
    }
    if (const std::optional<double> n = FileNumber(d, underDateFormat)) worksheet_write_number(ws, r, c, *n, fmt);
    else worksheet_write_string(ws, r, c, DateText(d).constData(), fmt);
  }
}

QString FooterText(const XLPageSetup& p) {
  QString t;
  if (!p.centerFooter.isEmpty()) t += QStringLiteral("&C") + p.centerFooter;
  if (!p.rightFooter.isEmpty()) t += QStringLiteral("&R") + p.rightFooter;
  return t;
}

// Points of a box position to (cell, offset in pixels).
void PlaceFromPoints(double points, bool columns, const XLWorksheet& s, uint32_t& cell, int32_t& offsetPixels) {
  if (!columns) {
    cell = static_cast<uint32_t>(std::max(0.0, std::floor(points / XLWorksheet::kRowHeightPoints)));
    offsetPixels = static_cast<int32_t>((points - cell * XLWorksheet::kRowHeightPoints) * 4.0 / 3.0);
    return;
  }
  int col = 1;
  while (s.LeftOf(col + 1) <= points && col < kXLMaxColumns) ++col;
  cell = static_cast<uint32_t>(col - 1);
  offsetPixels = static_cast<int32_t>((points - s.LeftOf(col)) * 4.0 / 3.0);
}

// One series of a chart over ranges of the sheet, with its name and fixed error bars.
void AddSeries(lxw_chart* chart, const QByteArray& sheet, const QString& seriesName, const XLRect& values,
               const XLRect& categories, double errorAmount) {
  lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
  if (!series) return;
  chart_series_set_values(series, sheet.constData(), static_cast<lxw_row_t>(values.r1 - 1),
                          static_cast<lxw_col_t>(values.c1 - 1), static_cast<lxw_row_t>(values.r2 - 1),
                          static_cast<lxw_col_t>(values.c2 - 1));
  chart_series_set_categories(series, sheet.constData(), static_cast<lxw_row_t>(categories.r1 - 1),
                              static_cast<lxw_col_t>(categories.c1 - 1), static_cast<lxw_row_t>(categories.r2 - 1),
                              static_cast<lxw_col_t>(categories.c2 - 1));
  const QByteArray name = XLPlainText(seriesName);
  if (!name.isEmpty()) chart_series_set_name(series, name.constData());
  // The writer takes a fixed size only, not a cell reference: the amount is the cell's value.
  if (errorAmount > 0 && std::isfinite(errorAmount)) {
    chart_series_set_error_bars(series->y_error_bars, LXW_CHART_ERROR_BAR_TYPE_FIXED, errorAmount);
    chart_series_set_error_bars_direction(series->y_error_bars, LXW_CHART_ERROR_BAR_DIR_BOTH);
  }
}

// The sheet's embedded charts: the column chart kinds the program draws.
void WriteCharts(lxw_workbook* wb, lxw_worksheet* ws, const XLWorksheet& s) {
  const QByteArray sheet = s.Name().toUtf8();
  for (const XLChart& c : s.Charts()) {
    lxw_chart* chart = workbook_add_chart(wb, c.type == 51 ? LXW_CHART_COLUMN : LXW_CHART_COLUMN_STACKED);
    if (!chart) continue;
    AddSeries(chart, sheet, c.seriesName, c.values, c.categories, 0);
    for (const XLChartSeries& more : c.moreSeries)
      AddSeries(chart, sheet, more.name, more.values, more.categories, more.errorAmount);
    const QByteArray title = XLPlainText(c.title);
    if (!title.isEmpty()) {
      chart_title_set_name(chart, title.constData());
      lxw_chart_font font{};
      font.bold = c.titleBold ? LXW_TRUE : LXW_FALSE;
      chart_title_set_name_font(chart, &font);
    }
    const QByteArray xTitle = XLPlainText(c.categoryAxisTitle);
    if (!xTitle.isEmpty()) chart_axis_set_name(chart->x_axis, xTitle.constData());
    const QByteArray yTitle = XLPlainText(c.valueAxisTitle);
    if (!yTitle.isEmpty()) chart_axis_set_name(chart->y_axis, yTitle.constData());
    if (c.blanksAsZero) chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_ZERO);
    if (c.plotHiddenCells) chart_show_hidden_data(chart);
    if (c.plotAreaColorIndex > 0) {
      lxw_chart_fill fill{};
      uint32_t rgb = 0;
      if (PaletteColour(c.plotAreaColorIndex, rgb)) {
        fill.color = rgb;
        chart_plotarea_set_fill(chart, &fill);
      }
    }
    // The writer's default chart is 480 x 288 pixels; points are 4/3 pixels.
    lxw_chart_options o{};
    o.x_scale = c.width * 4.0 / 3.0 / 480.0;
    o.y_scale = c.height * 4.0 / 3.0 / 288.0;
    worksheet_insert_chart_opt(ws, static_cast<lxw_row_t>(c.row - 1), static_cast<lxw_col_t>(c.col - 1), chart, &o);
  }
}

// A row's height in whole pixels as the drawing anchors count it; a hidden row has none.
uint32_t RowPixels(const XLWorksheet& s, int row) {
  if (s.RowHidden(row)) return 0;
  return static_cast<uint32_t>(s.RowHeight(row).value_or(XLWorksheet::kRowHeightPoints) / 0.75);
}

constexpr long long kEmuPerPixel = 9525;

// The constant-memory writer has sent the rows on before it places the charts, so it places
// their lower ends as if every row were of the default height: a chart in a tall row reaches far
// down over the rows below. The lower end of each chart's anchor is set again here from the
// sheet's own row heights, chart by chart in the order they were added.
QByteArray PlaceChartEnds(const QByteArray& drawing, const XLWorksheet& s, QString* error) {
  static const QRegularExpression anchor(QStringLiteral(
      "<xdr:from>\\s*<xdr:col>\\d+</xdr:col>\\s*<xdr:colOff>-?\\d+</xdr:colOff>\\s*<xdr:row>(\\d+)</xdr:row>\\s*"
      "<xdr:rowOff>(-?\\d+)</xdr:rowOff>\\s*</xdr:from>\\s*<xdr:to>\\s*<xdr:col>\\d+</xdr:col>\\s*"
      "<xdr:colOff>-?\\d+</xdr:colOff>\\s*(<xdr:row>\\d+</xdr:row>\\s*<xdr:rowOff>-?\\d+</xdr:rowOff>)"));
  const QString text = QString::fromUtf8(drawing);
  QString out;
  qsizetype done = 0;
  size_t k = 0;
  for (auto it = anchor.globalMatch(text); it.hasNext(); ++k) {
    const QRegularExpressionMatch m = it.next();
    if (k >= s.Charts().size()) break;
    const XLChart& c = s.Charts()[k];
    int row = m.captured(1).toInt() + 1;  // rows of the sheet count from 1
    long long remaining = m.captured(2).toLongLong() / kEmuPerPixel + std::lround(c.height * 4.0 / 3.0);
    while (row < 1048576 && remaining >= static_cast<long long>(RowPixels(s, row))) {
      remaining -= RowPixels(s, row);
      ++row;
    }
    out += QStringView(text).mid(done, m.capturedStart(3) - done);
    out += QStringLiteral("<xdr:row>%1</xdr:row><xdr:rowOff>%2</xdr:rowOff>").arg(row - 1).arg(remaining * kEmuPerPixel);
    done = m.capturedEnd(3);
  }
  if (k != s.Charts().size()) {
    if (error) *error = QStringLiteral("the drawing of the sheet '%1' holds %2 charts, not %3").arg(s.Name()).arg(k).arg(s.Charts().size());
    return {};
  }
  out += QStringView(text).mid(done);
  return out.toUtf8();
}

// One part of an open archive, whole; false when it is missing or unreadable.
bool ReadZipPart(zip_t* z, const QString& name, QByteArray& data) {
  const zip_int64_t index = zip_name_locate(z, name.toUtf8().constData(), 0);
  if (index < 0) return false;
  zip_stat_t st;
  if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
  zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
  if (!f) return false;
  data.resize(static_cast<qsizetype>(st.size));
  const zip_int64_t got = zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  return got == static_cast<zip_int64_t>(st.size);
}

// Sets the charts' anchors of the written file from the row heights of their sheets; written
// holds the sheets in the file's order.
bool PlaceCharts(const QString& file, const std::vector<const XLWorksheet*>& written, QString* error) {
  if (std::none_of(written.begin(), written.end(), [](const XLWorksheet* s) { return !s->Charts().empty(); }))
    return true;
  int code = 0;
  zip_t* z = zip_open(QFile::encodeName(file).constData(), 0, &code);
  if (!z) {
    if (error) *error = QStringLiteral("the written file cannot be opened again");
    return false;
  }
  std::vector<QByteArray> keep;  // the new parts, alive until the archive is closed
  keep.reserve(written.size());
  static const QRegularExpression drawingTarget(QStringLiteral("Target=\"\\.\\./drawings/(drawing\\d+\\.xml)\""));
  for (size_t i = 0; i < written.size(); ++i) {
    const XLWorksheet& s = *written[i];
    if (s.Charts().empty()) continue;
    QByteArray rels, drawing;
    const QString relsName = QStringLiteral("xl/worksheets/_rels/sheet%1.xml.rels").arg(i + 1);
    const QRegularExpressionMatch m = ReadZipPart(z, relsName, rels) ? drawingTarget.match(QString::fromUtf8(rels))
                                                                      : QRegularExpressionMatch();
    const QString drawingName = QStringLiteral("xl/drawings/") + m.captured(1);
    if (!m.hasMatch() || !ReadZipPart(z, drawingName, drawing)) {
      if (error) *error = QStringLiteral("the drawing of the sheet '%1' is missing").arg(s.Name());
      zip_discard(z);
      return false;
    }
    keep.push_back(PlaceChartEnds(drawing, s, error));
    if (keep.back().isEmpty()) {
      zip_discard(z);
      return false;
    }
    zip_source_t* src = zip_source_buffer(z, keep.back().constData(), static_cast<zip_uint64_t>(keep.back().size()), 0);
    if (!src || zip_file_add(z, drawingName.toUtf8().constData(), src, ZIP_FL_OVERWRITE) < 0) {
      if (src) zip_source_free(src);
      if (error) *error = QString::fromUtf8(zip_strerror(z));
      zip_discard(z);
      return false;
    }
  }
  if (zip_close(z) != 0) {
    if (error) *error = QString::fromUtf8(zip_strerror(z));
    zip_discard(z);
    return false;
  }
  return true;
}

// stop, when given, is asked at every thousandth row of the stored rows; true ends the sheet there
// (the workbook is then not to be written).
bool WriteSheet(lxw_workbook* wb, lxw_worksheet* ws, const XLWorksheet& s, Formats& formats, bool showComments,
                const QString& dateFormat, const std::function<bool(int)>& stop) {
  for (int col = 1; col <= s.UsedColumns() + 8; ++col)
    if (auto w = s.ColumnWidth(col)) worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), *w, nullptr);
  if (s.frozenRows > 0) worksheet_freeze_panes(ws, static_cast<lxw_row_t>(s.frozenRows), 0);
  if (s.page.landscape) worksheet_set_landscape(ws);
  const QString footer = FooterText(s.page);
  if (!footer.isEmpty()) worksheet_set_footer(ws, XLPlainText(footer).constData());
  if (s.page.centerHorizontally) worksheet_center_horizontally(ws);
  if (s.page.centerVertically) worksheet_center_vertically(ws);
  if (showComments) worksheet_show_comments(ws);
  worksheet_set_selection(ws, static_cast<lxw_row_t>(s.selRow - 1), static_cast<lxw_col_t>(s.selCol - 1),
                          static_cast<lxw_row_t>(s.selRow - 1), static_cast<lxw_col_t>(s.selCol - 1));

  for (const auto& [pos, cm] : s.Comments()) {
    lxw_comment_options o{};
    o.visible = cm.visible ? LXW_COMMENT_DISPLAY_VISIBLE : LXW_COMMENT_DISPLAY_HIDDEN;
    o.width = static_cast<uint16_t>(std::lround((cm.width > 0 ? cm.width : 256) * 4.0 / 3.0));
    o.height = static_cast<uint16_t>(std::lround((cm.height > 0 ? cm.height : 256) * 4.0 / 3.0));
    o.author = const_cast<char*>("Tallomir");
    if (cm.left >= 0) {
      uint32_t cell = 0;
      int32_t off = 0;
      PlaceFromPoints(cm.left, true, s, cell, off);
      o.start_col = static_cast<lxw_col_t>(cell);
      o.x_offset = off;
      PlaceFromPoints(std::max(0.0, cm.top), false, s, cell, off);
      o.start_row = static_cast<lxw_row_t>(cell);
      o.y_offset = off;
    }
    const QByteArray text = CleanText(cm.text);
    worksheet_write_comment_opt(ws, static_cast<lxw_row_t>(pos.first - 1), static_cast<lxw_col_t>(pos.second - 1),
                                text.constData(), &o);
  }

  // Cells in memory, plus blank cells that carry a format of a bounded range.
  // Each entry says whether it is a real cell (true) or only a formatted place (false).
  std::map<std::pair<int, int>, std::pair<XLCell, bool>> mem;
  for (const auto& [k, c] : s.Cells()) mem.emplace(k, std::make_pair(c, true));
  const XLRowStore& store = s.Store();
  auto inStore = [&](int row) { return !store.Empty() && row >= store.FirstRow() && row <= store.LastRow(); };
  for (const auto& [r, st] : s.Styles()) {
    const long long area = static_cast<long long>(r.r2 - r.r1 + 1) * (r.c2 - r.c1 + 1);
    if (area > 200000) continue;
    for (int row = r.r1; row <= r.r2; ++row) {
      if (inStore(row)) continue;
      for (int col = r.c1; col <= r.c2; ++col) mem.try_emplace({row, col}, XLCell{}, false);
    }
  }
  for (const XLRect& m : s.Merges()) mem.try_emplace({m.r1, m.c1}, XLCell{}, false);

  // Formats that can reach the stored rows, to keep the per-cell lookup short.
  std::vector<std::pair<XLRect, XLStyle>> storeStyles;
  if (!s.Store().Empty())
    for (const auto& e : s.Styles())
      if (e.first.r2 >= s.Store().FirstRow()) storeStyles.push_back(e);

  // Row heights go out in row order, as the constant-memory writer needs them, each before the
  // row's cells (or on their own for a row without cells).
  // A row's own height and whether it is hidden.
  std::map<int, std::pair<double, bool>> rowSettings;
  for (const auto& [r, h] : s.RowHeights()) rowSettings[r] = {h, false};
  for (const int r : s.HiddenRows()) rowSettings.try_emplace(r, XLWorksheet::kRowHeightPoints, false).first->second.second = true;
  auto heightIt = rowSettings.begin();
  auto emitHeights = [&](int upTo) {
    for (; heightIt != rowSettings.end() && heightIt->first <= upTo; ++heightIt) {
      lxw_row_col_options hidden{};
      hidden.hidden = LXW_TRUE;
      worksheet_set_row_opt(ws, static_cast<lxw_row_t>(heightIt->first - 1), heightIt->second.first, nullptr,
                            heightIt->second.second ? &hidden : nullptr);
    }
  };
  int currentRow = 0;
  auto enterRow = [&](int row) {
    if (row == currentRow) return;
    currentRow = row;
    emitHeights(row);
    for (const XLRect& m : s.Merges())
      if (m.r2 == row)
        worksheet_merge_range(ws, static_cast<lxw_row_t>(m.r1 - 1), static_cast<lxw_col_t>(m.c1 - 1),
                              static_cast<lxw_row_t>(m.r2 - 1), static_cast<lxw_col_t>(m.c2 - 1), "",
                              formats.For(s.StyleAt(m.r1, m.c1)));
  };
  auto memIt = mem.begin();
  auto emitMem = [&](const std::pair<int, int>& upTo, bool inclusive) {
    while (memIt != mem.end() && (memIt->first < upTo || (inclusive && memIt->first == upTo))) {
      enterRow(memIt->first.first);
      const XLStyle st = s.StyleAt(memIt->first.first, memIt->first.second);
      WriteCell(ws, memIt->first.first, memIt->first.second, memIt->second.first, formats.For(st), dateFormat, formats, st);
      ++memIt;
    }
  };
  XLCell scratch;
  struct StoreFormat {
    lxw_format* format = nullptr;
    bool date = false;  // a date number format: numbers go out as day numbers
  };
  std::map<uint64_t, StoreFormat> byMask;
  int askedAt = 0;
  const bool ok = s.Store().ForEachRaw([&](const XLRowStore::RawCell& cell) {
    const int row = cell.row, col = cell.col;
    if (stop && row != askedAt && row % 1000 == 0) {
      askedAt = row;
      if (stop(row)) return false;
    }
    const std::pair<int, int> key{row, col};
    emitMem(key, false);
    if (memIt != mem.end() && memIt->first == key) {
      if (memIt->second.second) {
        emitMem(key, true);  // the cell written over the stored one wins
        return true;
      }
      ++memIt;  // only a formatted place: the stored value goes there with the cell's format
      enterRow(row);
      const XLStyle st = s.StyleAt(row, col);
      scratch.value = cell.ToVariant();
      WriteCell(ws, row, col, scratch, formats.For(st), dateFormat, formats, st);
      return true;
    }
    enterRow(row);
    // The formats that cover the cell, as a mask over storeStyles, pick a cached format.
    uint64_t mask = 0;
    for (size_t i = 0; i < storeStyles.size() && i < 64; ++i)
      if (storeStyles[i].first.Contains(row, col)) mask |= uint64_t{1} << i;
    auto found = byMask.find(mask);
    if (found == byMask.end()) {
      XLStyle st;
      for (size_t i = 0; i < storeStyles.size() && i < 64; ++i)
        if (mask & (uint64_t{1} << i)) st.Apply(storeStyles[i].second);
      found = byMask.emplace(mask, StoreFormat{formats.For(st), IsDateCellFormat(st.numberFormat.value_or(QString()))}).first;
    }
    lxw_format* fmt = found->second.format;
    const lxw_row_t r = static_cast<lxw_row_t>(row - 1);
    const lxw_col_t c = static_cast<lxw_col_t>(col - 1);
    switch (cell.kind) {
      case 1:
        if (!std::isfinite(cell.number)) {
          if (fmt) worksheet_write_blank(ws, r, c, fmt);
        } else if (const std::optional<double> n = FileNumber(cell.number, found->second.date)) {
          worksheet_write_number(ws, r, c, *n, fmt);
        } else {
          worksheet_write_string(ws, r, c, DateText(cell.number).constData(), fmt);
        }
        break;
      case 2: worksheet_write_string(ws, r, c, cell.text, fmt); break;
      case 3: worksheet_write_boolean(ws, r, c, cell.number != 0 ? 1 : 0, fmt); break;
      default: worksheet_write_formula_str(ws, r, c, "=NA()", fmt, "#N/A"); break;
    }
    return true;
  });
  emitMem({INT32_MAX, INT32_MAX}, true);
  emitHeights(INT32_MAX);
  WriteCharts(wb, ws, s);
  return ok;
}

}  // namespace

QString XLDateFormatText();

bool XLWorkbook::SaveAs(const QString& path, QString* error, bool* cancelled) {
  if (cancelled) *cancelled = false;
  const QFileInfo info(path);
  if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath())) {
    if (error) *error = QStringLiteral("The folder cannot be created: ") + info.absolutePath();
    return false;
  }
  // Written under a work name and renamed once whole (shared/WorkFile.h): a stop leaves the file
  // whole or absent. Shared with the saving thread, which a Cancel or a stop may leave behind.
  const auto shared = std::make_shared<WorkFile>(path);
  WorkFile& work = *shared;
  if (!work.Open()) {
    if (error) *error = work.FailureText();
    return false;
  }
  const QByteArray tmpName = work.LibraryPath();
  const QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
  lxw_workbook_options opt{};
  opt.constant_memory = LXW_TRUE;
  opt.tmpdir = const_cast<char*>(tmpDir.constData());
  opt.use_zip64 = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(tmpName.constData(), &opt);
  if (!wb) {
    if (error) *error = work.FailureText();
    return false;
  }
  Formats formats(wb);
  const bool showComments = app_ && app_->displayCommentIndicator == 1;
  const QString dateFormat = XLDateFormatText();
  bool ok = true;
  // A save that an operation's status window shows says how far the sheets' rows have gone to the
  // library and stops at its Cancel (or a stop signal), as the library's own save below does.
  const bool watched = StatusVisible();
  bool stopped = false;
  std::vector<const XLWorksheet*> written;
  // The empty "Sheet1".. a new workbook starts with stay out of the file once another sheet holds
  // something: the file would otherwise open on an empty page.
  static const QRegularExpression defaultName(QStringLiteral("^Sheet\\d+$"));
  auto leftOut = [&](const XLWorksheet& s) {
    return s.IsBlank() && s.Charts().empty() && defaultName.match(s.Name()).hasMatch();
  };
  const bool anyKept = std::any_of(sheets_.begin(), sheets_.end(), [&](const auto& s) { return !leftOut(*s); });
  auto active = ActiveSheet();
  if (anyKept && active && leftOut(*active)) active = nullptr;
  for (const auto& s : sheets_) {
    if (anyKept && leftOut(*s)) continue;
    if (!active) active = s;
    lxw_worksheet* ws = workbook_add_worksheet(wb, s->Name().toUtf8().constData());
    if (!ws) {
      ok = false;
      break;
    }
    if (s == active) worksheet_activate(ws);
    written.push_back(s.get());
    std::function<bool(int)> stop;
    if (watched) {
      const long long lastRow = std::max<long long>(1, s->UsedRows());
      stop = [&stopped, lastRow](int row) {
        SetStatus(std::nullopt, ProcessingRowText(row, static_cast<double>(lastRow)), Variant(),
                  static_cast<int>(std::clamp<long long>(std::llround(row * 100.0 / lastRow), 0, 100)));
        return stopped = StatusCancelled();
      };
    }
    // Where the tests of a Cancel during a sheet's write-out hold the program (off otherwise).
    TestPausePoint(QStringLiteral("Writing sheet ") + s->Name() + QStringLiteral(" of ") + path);
    ok = WriteSheet(wb, ws, *s, formats, showComments, dateFormat, stop) && ok;
    if (stopped) break;
  }
  if (stopped) {
    // Nothing of the file is written: the library's scratch files go with the workbook, the work
    // file as it goes out of scope.
    DropUnwrittenWorkbook(wb);
    if (cancelled) *cancelled = true;
    if (error) *error = QStringLiteral("The workbook was not written: its save was cancelled");
    return false;
  }
  // The library writes the file as the workbook is closed: on a thread of its own, while this one
  // keeps the status window's Cancel (when one is shown) and a stop signal heard. The library holds
  // copies of everything the sheets gave it; the sheets are kept for the charts' places below, and
  // the workbook stays as it was (not saved) when the save is abandoned.
  const std::vector<std::shared_ptr<XLWorksheet>> keptSheets = sheets_;
  const std::shared_ptr<XLWorkbook> keptBook = weak_from_this().lock();
  int libraryError = LXW_NO_ERROR;
  const WorkbookSaveEnd end = SaveWorkbookFile(wb, shared, true, &libraryError);
  if (end == WorkbookSaveEnd::Cancelled) {
    if (cancelled) *cancelled = true;
    if (error) *error = QStringLiteral("The workbook was not written: its save was cancelled");
    return false;
  }
  const lxw_error rc = static_cast<lxw_error>(libraryError);
  if (!ok || rc != LXW_NO_ERROR) {
    if (error) {
      const bool system = rc == LXW_ERROR_CREATING_XLSX_FILE || rc == LXW_ERROR_CREATING_TMPFILE || rc == LXW_ERROR_ZIP_FILE_OPERATION ||
                          rc == LXW_ERROR_ZIP_FILE_ADD || rc == LXW_ERROR_ZIP_CLOSE;
      *error = system ? work.FailureText()
                      : QStringLiteral("The workbook could not be written: ") + QString::fromUtf8(lxw_strerror(rc));
    }
    return false;
  }
  QString placeError;
  if (!PlaceCharts(work.Path(), written, &placeError)) {
    if (error) *error = QStringLiteral("The workbook could not be written: ") + placeError;
    return false;
  }
  if (!work.PutInPlace()) {
    if (error) *error = work.FailureText();
    return false;
  }
  fullName_ = info.absoluteFilePath();
  name_ = info.fileName();
  saved = true;
  return true;
}

}  // namespace tl
