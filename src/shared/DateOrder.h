#pragma once
// The one rule for reading the dates of a column of text, shared by the delimited import and
// Convert to Date.
//
// A value is a date when it is written yyyy-mm-dd (always read, whatever the user's settings), or
// as day, month and four-digit year in the order being read: d/m/yyyy (day first), m/d/yyyy
// (month first) or yyyy/m/d (year first), day and month of one or two digits, separated by "/",
// "-" or "." (the same one twice). A time of day may follow after one blank (or a "T" after the
// ISO form): h:mm or h:mm:ss on the 24-hour clock. Impossible dates (31/04/2020, 29/02/2021) are
// no dates.
//
// A column is read as a whole: in the user's order (that of the locale's short date), or, when
// not every value reads that way but every value reads in the other order (day first instead of
// month first, or back), in that other order: a column of 25/12/2020 is a day-first column on a
// month-first desktop, and its 01/02/2020 is then the 1st of February. One value that is no date
// in the order chosen keeps the whole column text. A year-first user has no other order.

#include <QString>
#include <QStringView>

#include <string_view>

namespace tl {

enum class DateOrder { DayFirst, MonthFirst, YearFirst };

// The order of day, month and year in a short-date pattern written with the letters d, m and y
// (literal letters escaped with "\", as tl::ShortDateFormat holds it); year first when the
// pattern names none of them.
DateOrder DateOrderOfPattern(const QString& pattern);
// The user's order: that of tl::ShortDateFormat.
DateOrder UserDateOrder();
// Day first for month first and back; year first stays year first.
DateOrder OtherDateOrder(DateOrder order);

// tl::ShortDateFormat with its year in four digits: the pattern dates are shown and written in
// for a person.
QString UserDatePattern();

// A date written for a person (audit descriptions, messages): the user's short date
// (UserDatePattern, "30/11/2025" in a day-first session), followed by the time of day in the
// user's form with seconds when it is not midnight. Text the program reads back (SQL, scripts,
// settings) never takes this form.
QString UserDateText(double ole);

// A date value for a person to read in a grid (a cell, its editor, its print-out): the user's short
// date (UserDatePattern) with the time of day in the user's form, seconds included, where the value
// has one ("31-12-2025", "31-12-2025 13:45:00"); a value of day 0 (a time of day alone) is the time
// alone. ReadPersonDate reads every such text back as the same value (to the second). Empty for a
// value outside the dates' range.
QString PersonDateText(double ole);

// A date a person typed (a grid cell): whatever ReadDateValue reads in the user's order (the user's
// short date, yyyy-mm-dd, with an optional time on the 24-hour clock), the user's short date
// followed by a time in the user's form (as PersonDateText writes it: "12/31/2025 1:45:00 PM" in
// an English session), or such a time alone (day 0). Blanks around the text are allowed. False for
// anything else, and for an empty text.
bool ReadPersonDate(QStringView text, double& ole);

// Reads one value (no blanks around it) as a date in `order` (see above); ole receives the OLE
// date. False for an empty text and for anything that is no date in that order.
bool ReadDateValue(std::string_view text, DateOrder order, double& ole);
bool ReadDateValue(QStringView text, DateOrder order, double& ole);
// ReadDateValue, and in the user's order also the session's own short form with a two-digit year
// ("28.03.26" where the short date is dd.mm.yy: 00-29 are 2000-2029, 30-99 are 1930-1999), as the
// dates of a delimited file are read. What a person types keeps four digits (ReadPersonDate).
bool ReadFileDateValue(std::string_view text, DateOrder order, double& ole);

// Reads one value of a column its source declares as dates but may fill with anything (an SQLite
// file read through its ODBC driver, as the driver gives the value as text): a number is a day
// number (an OLE date), a date only within 100-01-01 to 9999-12-31 (-657434 <= n < 2958466); any
// other text is read by ReadDateValue in `order`. Blanks around the value are allowed. False for
// an empty text, a number out of the range and anything else that is no date.
bool ReadStoredDateValue(std::string_view text, DateOrder order, double& ole);

// Decides the order of one column: Add every value of the column (empty ones are skipped), then
// ask IsDateColumn and read the values with Read (or ReadDateValue with Order()).
class ColumnDateReader {
 public:
  ColumnDateReader();  // the user's order
  explicit ColumnDateReader(DateOrder userOrder);
  // dayNumbers: the values are read by ReadStoredDateValue (UTF-8 values only), a day number
  // being a date in either order.
  ColumnDateReader(DateOrder userOrder, bool dayNumbers) : userOrder_(userOrder), dayNumbers_(dayNumbers) {}

  void Add(std::string_view value);
  void Add(QStringView value);

  // At least one value, and every value a date in Order().
  bool IsDateColumn() const { return any_ && (user_ || other_); }
  // False once no order can read every value seen so far: later values change nothing.
  bool StillPossible() const { return user_ || other_; }
  // The user's order unless only the other order reads every value.
  DateOrder Order() const { return user_ || !other_ ? userOrder_ : OtherDateOrder(userOrder_); }

  bool Read(std::string_view value, double& ole) const { return Read(value, Order(), ole); }
  // A reader of a delimited file's dates (UTF-8 values only): ReadFileDateValue.
  static ColumnDateReader ForFiles();
  bool Read(QStringView value, double& ole) const { return ReadDateValue(value, Order(), ole); }

 private:
  bool Read(std::string_view value, DateOrder order, double& ole) const;

  DateOrder userOrder_;
  bool dayNumbers_ = false;
  bool fileDates_ = false;
  bool any_ = false;
  bool user_ = true;   // every value so far reads in the user's order
  bool other_ = true;  // ... in the other order
};

}  // namespace tl
