#pragma once
// What the table and column splits share: key values written as literals of the program's SQL,
// and the recorded macro lines of a call that can fail.

#include "analysis/common/AnalysisOutput.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

namespace tl {

// v as a literal of a column of class columnClass ("N", "D" or "C"): Null and Empty as Null;
// texts between apostrophes with inner apostrophes doubled; numbers in a form that reads back as
// the same number (never the locale's); dates as #yyyy-mm-dd#, with " hh:mm:ss" when they have
// a time. A value that does not fit its class is written as text.
QString SqlValueLiteral(const Variant& v, const QString& columnClass);

// "<expression> = <literal>", or "<expression> Is Null" for a Null or Empty value, which no
// comparison would select.
QString SqlEqualsOrIsNull(const QString& expression, const Variant& v, const QString& columnClass);

}  // namespace tl
