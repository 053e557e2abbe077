#pragma once
// The ODBC provider's value conversions: a result column's description and values as the
// recordsets give them (integers as the script language's integer kinds, money as Currency,
// decimals as Double, dates as OLE dates, text as text, bytes as Latin-1 text), and a value
// written to a column as the parameter the driver binds. Internal to the provider; the recordset,
// the import's row reader and the connection's catalogue reads share them.

#include "data/ado/Ado.h"
#include "shared/DateOrder.h"

#include <QByteArray>
#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <vector>

namespace tl::ado::odbc {

// A text column in full, in chunks: long text has no upper size a buffer could be made for.
SQLRETURN ReadText(SQLHSTMT st, SQLUSMALLINT col, QString& out, bool& isNull);
SQLRETURN ReadBytes(SQLHSTMT st, SQLUSMALLINT col, QByteArray& out, bool& isNull);

// A decimal text as Currency, exactly (no detour through a double): digits past the fourth
// decimal are rounded half to even.
std::optional<Currency> CurrencyFromText(const QString& text);
QString CurrencyText(Currency c);

double OleFromTimestamp(const SQL_TIMESTAMP_STRUCT& ts);
// An OLE date as a timestamp, to the millisecond.
SQL_TIMESTAMP_STRUCT TimestampFromOle(double ole);

bool IsOdbcTextType(int t);
bool IsDateType(int t);
// The date types whose values an SQLite file may fill with anything (times of day apart).
bool IsStoredDateType(int t);
bool IsBinaryType(int t);
bool IsOdbcIntegerType(int t);

// An integer column's value as VB's integer kind for the field's type.
Variant IntegerVariant(int type, long long v);

// A column read as text, as the field's type asks: money as Currency, decimals as Double (both
// kept as text when they do not parse), anything else as the text. serverDoubles: the column is a
// computed text column of a MySQL or MariaDB result, whose doubles come as their shortest exact
// text (DoubleFromServerText): they are read as the doubles they are.
Variant TextVariant(int type, QString text, bool serverDoubles = false);

// How the values of a date column of an SQLite source are taken.
struct StoredDates {
  bool asText = false;  // the column does not read whole as dates: its values are given as text
  DateOrder order = DateOrder::YearFirst;  // else the order its date texts are read in
};

// Reads one column of the current row as the field's type asks (see the top). storedDates: the
// source is an SQLite file read through the SQLite driver, whose date columns may hold OLE day
// numbers or any text: the value is read as text, whole: a date when ReadStoredDateValue reads it
// in the order given, else Null; or the text itself when the column is read as text.
SQLRETURN ReadCell(SQLHSTMT st, SQLUSMALLINT col, const FieldInfo& f, Variant& out, const StoredDates* storedDates = nullptr,
                   bool serverDoubles = false);

QString ColumnAttrText(SQLHSTMT st, SQLUSMALLINT col, SQLUSMALLINT what);
// Whether column col of the result is a text the server computed rather than a column of a table
// (the driver names no table for it; a UNION's column has none either): where a MySQL or MariaDB
// server puts a double into such a column it writes the double's shortest exact text.
bool IsComputedTextColumn(SQLHSTMT st, SQLUSMALLINT col, const FieldInfo& f);
// A result column as the driver describes it (name, type, size, nullability, auto numbering).
FieldInfo DescribeColumn(SQLHSTMT st, SQLUSMALLINT col);

// A parameter of a write.
struct Param {
  SQLSMALLINT cType = SQL_C_WCHAR;
  SQLSMALLINT sqlType = SQL_WVARCHAR;
  SQLULEN size = 1;
  SQLSMALLINT digits = 0;
  QByteArray data;
  SQLLEN ind = 0;
};

// The parameter for a value written to a column of the given field type. A text that does not
// fit a numeric or date column is refused here (false, why says so), as the SQLite provider
// refuses it, instead of leaving the server to guess.
bool MakeParam(const Variant& v, const FieldInfo& f, Param& p, QString* why);
SQLRETURN BindParams(SQLHSTMT st, std::vector<Param>& params);

}  // namespace tl::ado::odbc
