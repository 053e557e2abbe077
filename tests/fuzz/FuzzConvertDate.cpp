// Convert to Date: a column of texts (one value a line) converted as the column tool converts it,
// in the user's order the first byte chooses (day, month or year first). A text converts exactly
// when the shared date rule reads it (blank and empty texts become Null); a date read comes back
// the same from its yyyy-mm-dd hh:mm:ss form in every order; a column the column reader calls a
// date column reads whole in the order it chose, which is the user's when every value reads so.
// The input's first eight bytes after the order, as a number, convert within CDate's range only.

#include "FuzzSupport.h"

#include "columns/ColumnCommands.h"
#include "shared/DateOrder.h"
#include "shared/Variant.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>
#include <cstring>

namespace {

QString IsoText(double ole) {
  const QDateTime dt = tl::DateTimeFromOleDate(ole);
  const QDate d = dt.date();
  return QStringLiteral("%1-%2-%3 %4")
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(dt.time().toString(QStringLiteral("HH:mm:ss")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16 * 1024) return 0;
  tlfuzz::QuietMessages();
  static const tl::DateOrder kOrders[] = {tl::DateOrder::DayFirst, tl::DateOrder::MonthFirst, tl::DateOrder::YearFirst};
  const tl::DateOrder order = kOrders[data[0] % 3];
  tl::ColumnConversion to;
  to.kind = tl::ColumnConversion::Date;

  const QStringList values = tlfuzz::Text(data + 1, size - 1).split(QLatin1Char('\n'));
  tl::ColumnDateReader column(order);
  bool allInOrder = true;
  int seen = 0;
  for (const QString& value : values) {
    if (++seen > 200) break;
    const std::optional<tl::Variant> converted = tl::ConvertColumnValue(tl::Variant(value), to, order);
    const QStringView trimmed = QStringView(value).trimmed();
    if (trimmed.isEmpty()) {
      if (!converted || !converted->IsNull()) tlfuzz::Broken("a blank text did not become Null");
      continue;
    }
    column.Add(trimmed);
    double ole = 0;
    const bool read = tl::ReadDateValue(trimmed, order, ole);
    if (!read) allInOrder = false;
    if (read != converted.has_value()) tlfuzz::Broken("the conversion and the date rule disagree");
    if (!read) continue;
    if (!converted->IsDate() || converted->ToDouble() != ole) tlfuzz::Broken("the conversion gave another date");
    const QByteArray bytes = trimmed.toUtf8();
    double fromBytes = 0;
    if (!tl::ReadDateValue(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), order, fromBytes) ||
        fromBytes != ole)
      tlfuzz::Broken("the text and the bytes read differently");
    const QString iso = IsoText(ole);
    for (const tl::DateOrder o : kOrders) {
      double again = 0;
      if (!tl::ReadDateValue(QStringView(iso), o, again) || again != ole) tlfuzz::Broken("a date's ISO form reads back otherwise");
    }
  }
  if (column.IsDateColumn()) {
    if (allInOrder && column.Order() != order) tlfuzz::Broken("a column read in the user's order was turned");
    seen = 0;
    for (const QString& value : values) {
      if (++seen > 200) break;
      const QStringView trimmed = QStringView(value).trimmed();
      double ole = 0;
      if (!trimmed.isEmpty() && !column.Read(trimmed, ole)) tlfuzz::Broken("a date column holds a value it cannot read");
    }
  }

  // A number: its day number within the years 100 to 9999, else no date; never a Boolean.
  if (size >= 9) {
    double d = 0;
    std::memcpy(&d, data + 1, sizeof d);
    const std::optional<tl::Variant> n = tl::ConvertColumnValue(tl::Variant(d), to, order);
    const bool inRange = d >= -657434.0 && d < 2958466.0;
    if (n.has_value() != inRange) tlfuzz::Broken("a day number's conversion ignored CDate's range");
    if (n && (!n->IsDate() || n->ToDouble() != d)) tlfuzz::Broken("a day number changed");
    if (tl::ConvertColumnValue(tl::Variant((data[1] & 1) != 0), to, order)) tlfuzz::Broken("a Boolean became a date");
  }
  return 0;
}
