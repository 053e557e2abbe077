#include "columns/ColumnCommands.h"
#include "columns/ColumnCommandsInternal.h"

#include "analysis/common/AnalysisOutput.h"
#include "columns/ColumnFillers.h"
#include "columns/tlRegExp.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/access/WriteTransaction.h"
#include "data/ado/SqliteProvider.h"
#include "data/ado/StatementPoll.h"
#include "data/backends/DBIConnections.h"
#include "data/backends/DBInterface.h"
#include "data/table/TableOps.h"
#include "data/table/ServerRowRewrite.h"
#include "data/table/WorkTables.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/NumberForms.h"
#include "shared/PersonText.h"
#include "shared/ScriptText.h"
#include "shared/TextChecks.h"
#include "shared/TextParse.h"
#include "shared/VbFormat.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include <optional>

namespace tl {

namespace {

using namespace columndetail;

// A whole number in [low, high] written plainly ("12", not "12abc", "1e1" or "7.5"); nullopt
// otherwise.
std::optional<int> WholeIn(const QString& text, int low, int high) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t.size() > 4) return std::nullopt;
  for (const QChar c : t)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const int n = t.toInt();
  if (n < low || n > high) return std::nullopt;
  return n;
}

// The readers of a column's texts, each made once for the whole column (the session's separators
// read once, not per value).
struct TextNumberReaders {
  PersonNumberReader session;
  PersonNumberReader comma{QStringLiteral(","), QStringLiteral(".")};
  PersonNumberReader machine{QStringLiteral("."), QString()};
};

// A stored text of plain digits (UTF-8, as the file holds it) read in one form of NumberTextForm,
// as ReadNumberTextIn reads it; nullopt for any other text, which ReadNumberTextIn then reads.
std::optional<double> ReadPlainNumberBytesIn(const char* utf8, int size, NumberTextForm form, const TextNumberReaders& readers) {
  switch (form) {
    case NumberTextForm::Session:
    case NumberTextForm::Either: return readers.session.ReadPlainBytes(utf8, size);
    case NumberTextForm::Machine: return readers.machine.ReadPlainBytes(utf8, size);
    case NumberTextForm::Comma: return readers.comma.ReadPlainBytes(utf8, size);
  }
  return std::nullopt;
}

// The form of a file's numbers (shared/NumberForms.h) a form of NumberTextForm reads as, where the
// import's rule reads it: the session's form is the decimal comma's where the session's decimal
// separator is a comma, Point is the decimal point's.
std::optional<FileNumberForm> FileFormOf(NumberTextForm form) {
  switch (form) {
    case NumberTextForm::Session:
      if (!CommaSession()) return std::nullopt;
      [[fallthrough]];
    case NumberTextForm::Comma: return FileNumberForm::Comma;
    case NumberTextForm::Machine: return FileNumberForm::Point;
    case NumberTextForm::Either: break;
  }
  return std::nullopt;
}

// A text read in one form of NumberTextForm: as the import reads it in that form where it reads
// it (one rule for a text in both), else by the form's own reader (an exponent, a radix text).
std::optional<double> ReadNumberTextIn(const QString& text, NumberTextForm form, const TextNumberReaders& readers) {
  if (const std::optional<FileNumberForm> file = FileFormOf(form)) {
    const QByteArray bytes = text.toUtf8();
    if (const std::optional<double> d = ReadFileNumber(*file, bytes.constData(), static_cast<int>(bytes.size()))) return d;
  }
  switch (form) {
    case NumberTextForm::Session: return readers.session.ReadSessionForm(text);
    case NumberTextForm::Machine: return ParseVbNumber(text);
    case NumberTextForm::Comma: return readers.comma.ReadSessionForm(text);
    case NumberTextForm::Either: break;
  }
  // As ParseUserNumber reads it: a radix text ("&H10") in machine form, any other as a person's.
  if (!text.isEmpty() && (text.front() == QLatin1Char('&') || text.front().isSpace())) return ParseUserNumber(text);
  return readers.session.Read(text);
}

// A number in a message, in the session's form and ungrouped, so that it cannot be taken for the
// text it was read from ("1250" and "1,25" for a German "1.250").
QString PlainPersonNumber(double d) { return PersonNumber(d, -1, false); }

// The form a column's texts are read in when they become numbers (NumberTextForm), how many of
// them that form cannot read, and whether the column is undecided. Where the parameter names the
// form, that form.
class ColumnNumberForm {
 public:
  explicit ColumnNumberForm(std::optional<NumberTextForm> named = std::nullopt) : named_(named) {}

  void Add(const Variant& value) {
    if (value.Type() == VarType::String) AddText(value.ToString());
  }
  void AddText(const QString& text) {
    if (text.trimmed().isEmpty()) return;  // becomes Null
    if (commaSession_) {
      // The import's rule decides a text it reads (the decimal comma's form as the session's, the
      // decimal point's as the machine form): "1,250" reads two ways in both.
      const QByteArray bytes = text.toUtf8();
      const FileNumberText file = ClassifyFileNumber(bytes.constData(), static_cast<int>(bytes.size()));
      if (file.comma || file.point) {
        tally_.Count(file.comma, file.point, file.twoWays);
        if (file.twoWays) {
          if (undecided_.texts.isEmpty()) {
            undecided_.sessionReading =
                ReadFileNumber(FileNumberForm::Comma, bytes.constData(), static_cast<int>(bytes.size())).value_or(0);
            undecided_.machineReading =
                ReadFileNumber(FileNumberForm::Point, bytes.constData(), static_cast<int>(bytes.size())).value_or(0);
          }
          if (undecided_.texts.size() < kNamedTexts && !undecided_.texts.contains(text)) undecided_.texts << text;
        }
        return;
      }
    }
    const std::optional<double> machine = ParseVbNumber(text);
    const std::optional<double> session = PointTextOutsideSessionForm(text) ? std::nullopt : reader_.ReadSessionForm(text);
    if (session && machine) {
      tally_.Count(true, true, *session != *machine);
      if (*session != *machine) {
        if (undecided_.texts.isEmpty()) {
          undecided_.sessionReading = *session;
          undecided_.machineReading = *machine;
        }
        // Distinct texts: a question that names "1.250" twice shows less than it could.
        if (undecided_.texts.size() < kNamedTexts && !undecided_.texts.contains(text)) undecided_.texts << text;
      }
    } else if (session) {
      tally_.Count(true, false, false);
    } else if (machine) {
      tally_.Count(false, true, false);
    } else {
      tally_.Count(false, false, false);
    }
  }
  NumberTextForm Form() const {
    if (named_) return *named_;
    // Where the session's decimal separator is a point, no text reads two ways.
    if (!commaSession_) return NumberTextForm::Either;
    // A text either form reads ("1.465", "12") counts for both: the session's form unless some
    // text reads in the machine form only, and none or fewer in the session's only.
    return tally_.FirstChosen() ? NumberTextForm::Session : NumberTextForm::Machine;
  }
  // A text as the file holds it (UTF-8), counted without making a string of it where it is digits
  // with one point that the session's form cannot read ("7919.37"): the machine form alone reads
  // it. False for any other text, which AddText takes.
  bool AddMachineOnlyBytes(const char* text, int size) {
    if (!commaSession_ || size <= 0 || size > 40) return false;
    int i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    const int leadStart = i;
    while (i < size && text[i] >= '0' && text[i] <= '9') ++i;
    const int lead = i - leadStart;
    if (i >= size || text[i] != '.') return false;
    const int point = i++;
    while (i < size && text[i] >= '0' && text[i] <= '9') ++i;
    const int fraction = size - point - 1;
    if (i != size || lead + fraction == 0) return false;
    if (fraction == 3 && lead >= 1 && lead <= 3 && text[leadStart] != '0') return false;
    tally_.Count(false, true, false);
    return true;
  }

  // Whether a text of digits with one point ("7919.37", as most columns of numbers written by
  // another program hold) is certainly no number in the session's form, which then need not be
  // read: where the session's decimal separator is no point, a point is either no part of its
  // form or its grouping separator, and a group is 1 to 3 digits not led by a zero, then groups of
  // exactly 3 ("1.250", never "7919.37" or "0.750").
  bool PointTextOutsideSessionForm(const QString& text) const {
    if (!commaSession_) return false;
    qsizetype i = !text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+')) ? 1 : 0;
    const qsizetype leadStart = i;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) ++i;
    const qsizetype lead = i - leadStart;
    if (i >= text.size() || text[i] != QLatin1Char('.')) return false;
    const qsizetype point = i++;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) ++i;
    if (i != text.size()) return false;
    if (!pointGroups_) return true;
    return text.size() - point - 1 != 3 || lead < 1 || lead > 3 || text[leadStart] == QLatin1Char('0');
  }

  // No text decides and some read two ways to different numbers (without a form word).
  std::optional<UndecidedNumbers> Undecided() const {
    if (named_ || !commaSession_ || !tally_.Undecided() || undecided_.texts.isEmpty()) return std::nullopt;
    return undecided_;
  }
  // The texts of the column the chosen form cannot read (counted where the column was read).
  long long Unread() const {
    switch (Form()) {
      case NumberTextForm::Session: return tally_.texts - tally_.both - tally_.firstOnly;
      case NumberTextForm::Machine: return tally_.texts - tally_.both - tally_.secondOnly;
      case NumberTextForm::Comma:
      case NumberTextForm::Either: break;
    }
    return 0;
  }
  // How the texts were read, for the messages; empty when the column holds no text or every text
  // was read as CDbl reads it.
  QString ReadAs() const {
    if (tally_.texts == 0 && !named_) return QString();
    switch (Form()) {
      case NumberTextForm::Session:
        return GetMessageText(-1, QStringLiteral("numbers read in your language settings' form, ")) + PersonNumber(1234.5);
      case NumberTextForm::Machine:
        return GetMessageText(-1, QStringLiteral("numbers read with a point as the decimal separator, 1234.5"));
      case NumberTextForm::Comma:
        return GetMessageText(-1, QStringLiteral("numbers read with a comma as the decimal separator, 1.234,5"));
      case NumberTextForm::Either: break;
    }
    return QString();
  }

 private:
  static constexpr qsizetype kNamedTexts = 3;
  const std::optional<NumberTextForm> named_;
  const PersonNumberReader reader_;
  const bool commaSession_ = QLocale().decimalPoint() != QLatin1String(".");
  const bool pointGroups_ = QLocale().groupSeparator() == QLatin1String(".");
  // The session's form first, the machine form second (shared/NumberForms.h).
  NumberFormTally tally_;
  UndecidedNumbers undecided_;
};

// The texts of an undecided column as a message names them: "1.250", "2.500", "10.125".
QString QuotedTexts(const QStringList& texts) {
  QStringList quoted;
  for (const QString& t : texts) quoted << QLatin1Char('"') + t + QLatin1Char('"');
  return quoted.join(QStringLiteral(", "));
}

// The refusal of a conversion without a form word that meets an undecided column.
QString UndecidedRefusal(const QString& column, const UndecidedNumbers& u, const QString& parm) {
  const QString base = parm.section(QLatin1Char('|'), 0, 2);
  return column + GetMessageText(-1, QStringLiteral(": every number reads two ways (")) + QuotedTexts(u.texts) +
         QStringLiteral("): \"") + u.texts.front() + QStringLiteral("\" ") + GetMessageText(-1, QStringLiteral("is ")) +
         PlainPersonNumber(u.sessionReading) + GetMessageText(-1, QStringLiteral(" in your language settings' form or ")) +
         PlainPersonNumber(u.machineReading) +
         GetMessageText(-1, QStringLiteral(" with a point as the decimal separator. Name the form in the parameter: ")) +
         QLatin1Char('"') + base + QStringLiteral("|Comma\" (1.234,5) ") + GetMessageText(-1, QStringLiteral("or ")) +
         QLatin1Char('"') + base + QStringLiteral("|Point\" (1234.5). ") +
         GetMessageText(-1, QStringLiteral("The column is as it was."));
}

// Reads the column's texts into form, showing progress and polling Cancel; false when cancelled.
// Only a text column holds texts. On a working database the texts come straight from the file,
// without a value object per row (the look costs a fraction of the conversion's own pass).
bool SurveyNumberTexts(const std::shared_ptr<ado::Connection>& c, const QString& table, const QString& column, int adoType,
                       ColumnNumberForm& form) {
  if (!IsTextColumn(adoType)) return true;
  RowRewriteProgress progress(ProgressTotal(c, table), false);
  const QString select = QStringLiteral("Select ") + SqlName(column) + QStringLiteral(" From ") + SqlName(table);
  if (sqlite3* db = ado::SqliteHandle(*c)) {
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = select.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &st, nullptr) == SQLITE_OK) {
      auto done = qScopeGuard([st] { sqlite3_finalize(st); });
      while (sqlite3_step(st) == SQLITE_ROW) {
        if (!progress.Next()) return false;
        if (sqlite3_column_type(st, 0) == SQLITE_NULL) continue;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const int bytes = sqlite3_column_bytes(st, 0);
        if (!form.AddMachineOnlyBytes(text, bytes)) form.AddText(QString::fromUtf8(text, bytes));
      }
      return true;
    }
  }
  if (std::shared_ptr<ado::Recordset> rs = svOpenRs(c, select, QStringLiteral("ReadOnly")))
    for (; !rs->IsEOF(); (void)rs->MoveNext()) {
      if (!progress.Next()) return false;
      form.Add(rs->Value(0));
    }
  return true;
}

}  // namespace

std::optional<ColumnConversion> ParseColumnConversion(const QString& parm) {
  const QStringList f = parm.split(QLatin1Char('|'));
  const QString type = f.value(0);
  ColumnConversion c;
  if (type == QLatin1String("Date")) {
    c.kind = ColumnConversion::Date;
    return c;
  }
  if (type == QLatin1String("Text")) {
    const std::optional<int> width = WholeIn(f.value(1), 1, 255);
    if (!width) return std::nullopt;
    c.kind = ColumnConversion::Text;
    c.width = *width;
    return c;
  }
  if (type == QLatin1String("Number")) {
    const std::optional<int> width = WholeIn(f.value(1), 5, 20);
    const std::optional<int> decimals = WholeIn(f.value(2), 0, 4);
    if (!width || !decimals || f.size() > 4) return std::nullopt;
    c.kind = ColumnConversion::Number;
    c.width = *width;
    c.decimals = *decimals;
    if (f.size() == 4) {
      if (f[3] == NumberFormWord(NumberTextForm::Machine)) c.form = NumberTextForm::Machine;
      else if (f[3] == NumberFormWord(NumberTextForm::Comma)) c.form = NumberTextForm::Comma;
      else return std::nullopt;
    }
    return c;
  }
  return std::nullopt;
}

QString NumberFormWord(NumberTextForm form) {
  switch (form) {
    case NumberTextForm::Machine: return QStringLiteral("Point");
    case NumberTextForm::Comma: return QStringLiteral("Comma");
    case NumberTextForm::Session:
    case NumberTextForm::Either: break;
  }
  return QString();
}

std::optional<UndecidedNumbers> UndecidedNumberTexts(const QString& table, const QString& column,
                                                     const std::shared_ptr<ado::Connection>& conn, bool* cancelled) {
  if (cancelled) *cancelled = false;
  if (QLocale().decimalPoint() == QLatin1String(".")) return std::nullopt;
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, table)) return std::nullopt;
  ShowStatus(GetMessageText(821, QStringLiteral("Adjusting ")) + column);
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  const int index = tbl.ColumnIndex(column);
  const std::optional<ado::FieldInfo> field = index >= 0 ? tbl.Columns(Variant(static_cast<int32_t>(index))) : std::nullopt;
  if (!field) return std::nullopt;
  ColumnNumberForm form;
  if (!SurveyNumberTexts(tbl.oConn, tbl.TableName, column, field->type, form)) {
    if (cancelled) *cancelled = true;
    return std::nullopt;
  }
  return form.Undecided();
}

QString UndecidedNumbersQuestion(const QString& column, const UndecidedNumbers& u) {
  return column + GetMessageText(-1, QStringLiteral(": every number reads two ways (")) + QuotedTexts(u.texts) +
         QStringLiteral(").\n\n\"") + u.texts.front() + QStringLiteral("\" ") + GetMessageText(-1, QStringLiteral("is ")) +
         PlainPersonNumber(u.sessionReading) + GetMessageText(-1, QStringLiteral(" (your settings' form, ")) + PersonNumber(1234.5) +
         GetMessageText(-1, QStringLiteral(") or ")) + PlainPersonNumber(u.machineReading) +
         QStringLiteral(" (1234.5)?");
}

namespace {

// A number as a DECIMAL(width, decimals) column holds it: rounded to its decimals, half to even;
// nullopt where it has more digits before the point than the column holds.
std::optional<double> NumberHeld(double d, const ColumnConversion& to) {
  d = RoundHalfEven(d, to.decimals);
  // DECIMAL(width, decimals) holds width - decimals digits before the point (1 to 20; each
  // power of ten up to 1e22 is exact, as pow gives it).
  static constexpr double kLimits[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int before = to.width - to.decimals;
  const double limit = before >= 0 && before <= 22 ? kLimits[before] : std::pow(10.0, before);
  if (!std::isfinite(d) || std::fabs(d) >= limit) return std::nullopt;
  return d;
}

std::optional<Variant> ConvertValue(const Variant& value, const ColumnConversion& to, DateOrder order, NumberTextForm form,
                                    const TextNumberReaders& readers) {
  if (value.IsNull() || value.IsEmpty()) return Variant::Null();
  const bool text = value.Type() == VarType::String;
  if (text && value.ToString().trimmed().isEmpty()) return Variant::Null();
  switch (to.kind) {
    case ColumnConversion::Text: {
      const QString t = value.ToString();
      if (t.size() > to.width) return std::nullopt;
      return Variant(t);
    }
    case ColumnConversion::Number: {
      double d = 0;
      if (text) {
        const std::optional<double> n = ReadNumberTextIn(value.ToString(), form, readers);
        if (!n) return std::nullopt;
        d = *n;
      } else {
        if (!value.IsNumeric() && !value.IsDate() && value.Type() != VarType::Boolean) return std::nullopt;
        d = value.ToDouble();
      }
      const std::optional<double> held = NumberHeld(d, to);
      if (!held) return std::nullopt;
      return Variant(*held);
    }
    case ColumnConversion::Date: {
      if (value.IsDate()) return value;
      if (text) {
        double ole = 0;
        if (!ReadDateValue(QStringView(value.ToString()).trimmed(), order, ole)) return std::nullopt;
        return Variant::Date(ole);
      }
      if (value.Type() == VarType::Boolean || !value.IsNumeric()) return std::nullopt;
      const double d = value.ToDouble();
      // CDate's range: the years 100 to 9999.
      if (!(d >= -657434.0 && d < 2958466.0)) return std::nullopt;
      return Variant::Date(d);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Variant> ConvertColumnValue(const Variant& value, const ColumnConversion& to, DateOrder order, NumberTextForm form) {
  return ConvertValue(value, to, order, form, TextNumberReaders());
}
QString ConvertTypeSql(const std::shared_ptr<ado::Connection>& conn, const QString& parm, QString* problem) {
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn);
  auto map = [&dbi](const QString& generic) { return dbi ? dbi->MapSQLDataType(generic) : generic; };
  auto refuse = [problem](const QString& text) {
    if (problem) *problem = text;
    return QString();
  };
  const QStringList f = parm.split(QLatin1Char('|'));
  const QString type = f.value(0);
  if (type == QLatin1String("Date")) return map(QStringLiteral("DATETIME"));
  if (type == QLatin1String("Text")) {
    const std::optional<int> width = WholeIn(f.value(1), 1, 255);
    if (!width) return refuse(GetMessageText(461, QStringLiteral("Width should be between 1 and 255 inclusive")));
    return map(QStringLiteral("TEXT")) + QLatin1Char('(') + QString::number(*width) + QLatin1Char(')');
  }
  if (type == QLatin1String("Number")) {
    const std::optional<int> width = WholeIn(f.value(1), 5, 20);
    if (!width) return refuse(GetMessageText(459, QStringLiteral("Width should be between 5 and 20 inclusive")));
    const std::optional<int> decimals = WholeIn(f.value(2), 0, 4);
    if (!decimals) return refuse(GetMessageText(460, QStringLiteral("Decimals should be between 0 and 4 inclusive")));
    if (f.size() > 3 && !ParseColumnConversion(parm))
      return refuse(QLatin1Char('"') + f.mid(3).join(QLatin1Char('|')) +
                    GetMessageText(-1, QStringLiteral("\" is not a form of numbers. The forms are: Point (1234.5), Comma (1.234,5)")));
    return map(QStringLiteral("DECIMAL")) + QLatin1Char('(') + QString::number(*width) + QLatin1Char(',') +
           QString::number(*decimals) + QLatin1Char(')');
  }
  return refuse(type + GetMessageText(-1, QStringLiteral(" is not a column type. The types are: Text, Number, Date")));
}

void SayConversionCancelled() {
  LastErrorText = GetMessageText(-1, QStringLiteral("Cancelled; the column is as it was."));
  LastErrorNumber = ado::err::kCancelled;
  // Told once the status window is gone, never with it left behind the box.
  HideStatus(QString(), false);
  ShowMessage(LastErrorText, vbInformation);
}

namespace {

// The refusal of a value a conversion cannot take.
QString CannotConvertText(long long row, const Variant& value, const QString& type) {
  return GetMessageText(-1, QStringLiteral("Row ")) + PersonNumber(row, 0) + QStringLiteral(": \"") + value.ToString() +
         GetMessageText(-1, QStringLiteral("\" cannot be converted to ")) + type +
         GetMessageText(-1, QStringLiteral("; the column is as it was."));
}

}  // namespace

namespace columndetail {

// Code 12: every value converted and the declared type changed by `alter`. On a working database
// the values are converted in the copy the type change's rebuild makes, in its one transaction.
bool ConvertColumn(const std::shared_ptr<ado::Connection>& c, const QString& table, const QString& column, int adoType,
                   const QString& title, const ColumnConversion& to, const QString& parm, const QString& alter,
                   StatusForm* form, AdjustResult& result) {
  const QString typeWord = parm.section(QLatin1Char('|'), 0, 0);
  ShowStatus(title);
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  const long long total = ProgressTotal(c, table);
  const QString select = QStringLiteral("Select ") + SqlName(column) + QStringLiteral(" From ") + SqlName(table);
  // Texts become numbers in the one form the parameter names or the column's texts show; a column
  // whose texts cannot choose is not guessed at.
  ColumnNumberForm numberForm(to.form);
  if (to.kind == ColumnConversion::Number && !to.form && QLocale().decimalPoint() != QLatin1String(".")) {
    if (!SurveyNumberTexts(c, table, column, adoType, numberForm)) {
      SayConversionCancelled();
      return false;
    }
    if (const std::optional<UndecidedNumbers> undecided = numberForm.Undecided()) {
      LastErrorText = UndecidedRefusal(column, *undecided, parm);
      LastErrorNumber = ado::err::kUnspecified;
      ShowMessage(LastErrorText, vbCritical);
      return false;
    }
  }
  const NumberTextForm textForm = numberForm.Form();
  const TextNumberReaders readers;
  result.readAs = numberForm.ReadAs();
  // The refusal of a value, with the form the column was read in.
  auto refusal = [&](long long row, const Variant& value) {
    QString text = CannotConvertText(row, value, typeWord);
    if (!result.readAs.isEmpty()) {
      QString readAs = result.readAs;
      readAs[0] = readAs[0].toUpper();
      const long long unread = numberForm.Unread();
      text += QLatin1Char(' ') + readAs +
              (unread == 0 ? QStringLiteral(".")
               : unread == 1 ? GetMessageText(-1, QStringLiteral(": 1 value is not a number in that form."))
                             : QStringLiteral(": ") + QString::number(unread) +
                                   GetMessageText(-1, QStringLiteral(" values are not numbers in that form.")));
    }
    return text;
  };
  // The first value that cannot be converted in the order given, or none.
  auto firstRefused = [&](DateOrder order, long long& row, Variant& value) {
    std::shared_ptr<ado::Recordset> rs = svOpenRs(c, select, QStringLiteral("ReadOnly"));
    if (!rs) return false;
    for (row = 1; !rs->IsEOF(); ++row, (void)rs->MoveNext()) {
      value = rs->Value(0);
      if (!ConvertValue(value, to, order, textForm, readers)) return true;
    }
    return false;
  };
  DateOrder order = UserDateOrder();
  if (ado::SqliteHandle(*c)) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      RowRewriteProgress progress(total, true);
      long long refusedRow = 0;
      Variant refusedValue;
      ado::ColumnRewriteCounts counts;
      // Most texts of a column of numbers are plain digits: read from the file's bytes, without a
      // value or a string made of each (the same reading as below); any other text the usual way.
      ado::TextNumberRewriteFn plainTexts;
      if (to.kind == ColumnConversion::Number && IsTextColumn(adoType))
        plainTexts = [&](const char* utf8, int size, double& number) {
          const std::optional<double> read = ReadPlainNumberBytesIn(utf8, size, textForm, readers);
          const std::optional<double> held = read ? NumberHeld(*read, to) : std::nullopt;
          // A Cancel is answered by the usual way, which sees it too.
          if (!held || !progress.Next()) return false;
          number = *held;
          return true;
        };
      const ado::AdoError e = ado::AlterColumnRewriting(
          *c, alter, column, adoType,
          [&](const Variant& value, Variant& answer, bool) {
            // A Cancel stops the conversion as a whole: the table stays as it was.
            if (!progress.Next()) {
              answer = Variant(GetMessageText(-1, QStringLiteral("Cancelled; the column is as it was.")));
              return ado::RewriteAnswer::Refuse;
            }
            const std::optional<Variant> v = ConvertValue(value, to, order, textForm, readers);
            if (!v) {
              refusedRow = progress.Rows();
              refusedValue = value;
              answer = Variant(refusal(refusedRow, value));
              return ado::RewriteAnswer::Refuse;
            }
            answer = *v;
            return ado::RewriteAnswer::Write;
          },
          &counts, plainTexts ? &plainTexts : nullptr);
      progress.Finish();
      if (e && refusedRow > 0 && to.kind == ColumnConversion::Date && attempt == 0) {
        // Dates the user's order cannot read: the other order, when it reads every one of them.
        long long row = 0;
        Variant value;
        if (OtherDateOrder(order) != order && !firstRefused(OtherDateOrder(order), row, value)) {
          order = OtherDateOrder(order);
          continue;
        }
      }
      if (e) {
        if (progress.Cancelled()) {
          SayConversionCancelled();
        } else if (refusedRow > 0) {
          ShowMessage(refusal(refusedRow, refusedValue), vbCritical);
        } else {
          // The failure (a full disk ...) stays the last error as the box says it: a macro reads it.
          LastErrorNumber = e.number;
          LastErrorText = e.description;
          ShowMessage(e.description + QStringLiteral(" (") + QString::number(e.number) + QLatin1Char(')'), vbCritical);
        }
        return false;
      }
      result.rowsDone = progress.Rows();
      result.rowsChanged = counts.rowsWritten;
      return true;
    }
    return false;
  }
  // A server: every value is checked first, the values are written converted in one transaction
  // and the server's own type change follows (it commits by itself). On a MariaDB/MySQL server
  // both are made on a copy of the table, swapped in for it once whole.
  long long row = 0;
  Variant value;
  if (firstRefused(order, row, value)) {
    long long other = 0;
    Variant otherValue;
    if (to.kind != ColumnConversion::Date || OtherDateOrder(order) == order ||
        firstRefused(OtherDateOrder(order), other, otherValue)) {
      ShowMessage(refusal(row, value), vbCritical);
      return false;
    }
    order = OtherDateOrder(order);
  }
  if (svIsMySqlServer(c)) {
    // The converted values go into a numbered copy, whose column is emptied and given its new
    // type before they are written back by number; the copy is swapped in whole.
    ServerRowRewrite copy(c, table);
    if (!copy.Make()) {
      ShowMessage(copy.RefusedWithWords() ? LastErrorText : ErrorWithNumber(), vbCritical);
      return false;
    }
    QString held;
    switch (to.kind) {
      case ColumnConversion::Text:
        held = QStringLiteral("VARCHAR(%1) CHARACTER SET utf8mb4").arg(to.width);
        break;
      case ColumnConversion::Number: held = QStringLiteral("DECIMAL(%1,%2)").arg(to.width).arg(to.decimals); break;
      case ColumnConversion::Date: held = QStringLiteral("DATETIME"); break;
    }
    RowRewriteCounts counts;
    const bool collected = copy.Collect(column, {held},
                                        [&](const Variant& value, std::vector<Variant>& values) {
                                          const std::optional<Variant> n = ConvertValue(value, to, order, textForm, readers);
                                          if (!n) {
                                            LastErrorText = refusal(0, value);
                                            LastErrorNumber = ado::err::kUnspecified;
                                            return RowRewrite::Refuse;
                                          }
                                          if (n->IsNull()) return RowRewrite::Keep;
                                          values[0] = *n;
                                          return RowRewrite::Write;
                                        },
                                        counts);
    if (counts.cancelled) {
      SayConversionCancelled();
      return false;
    }
    const QString head = QStringLiteral("Alter Table ") + SqlName(table);
    const QString work = copy.WorkName();
    const QString alterWork = alter.startsWith(head) ? QStringLiteral("Alter Table ") + SqlName(work) + alter.mid(head.size()) : alter;
    if (!collected ||
        !svExecSQL(c, QStringLiteral("Update ") + SqlName(work) + QStringLiteral(" Set ") + SqlName(column) + QStringLiteral(" = Null"),
                   false) ||
        !svExecCmdWE(c, alterWork, form) || !copy.Apply({column}) || !copy.Complete()) {
      ShowMessage(copy.RefusedWithWords() ? LastErrorText : ErrorWithNumber(), vbCritical);
      return false;
    }
    result.rowsDone = counts.rowsDone;
    result.rowsChanged = counts.rowsWritten;
    return true;
  }
  std::optional<ServerTableCopy> copy;
  QString target = table;
  if (svIsMySqlServer(c)) {
    copy.emplace(c, table);
    if (!copy->Make()) {
      ShowMessage(ErrorWithNumber(), vbCritical);
      return false;
    }
    target = copy->WorkName();
  }
  {
    WriteTransaction group(c);
    if (!group.Began()) {
      ShowMessage(ErrorWithNumber(), vbCritical);
      return false;
    }
    // Written as the server reads them back into the new type: numbers and dates as plain texts
    // where the old column holds text.
    const FillResult fill = FillColumnRows(c, target, FillSelect(c, target, {column}, column), title,
                                           [&](const std::vector<Variant>& v) -> RowValue {
                                             const std::optional<Variant> n = ConvertValue(v.front(), to, order, textForm, readers);
                                             if (!n || (n->Type() == v.front().Type() && *n == v.front())) return RowValue::None();
                                             if (n->IsDate())
                                               return RowValue::Of(Variant(n->ToDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
                                             return RowValue::Of(*n);
                                           },
                                           1);
    if (fill.cancelled) {
      group.Rollback();
      SayConversionCancelled();
      return false;
    }
    if (!fill.ok || fill.rowsFailed > 0 || !group.Commit()) {
      ShowMessage(fill.ok && fill.rowsFailed > 0
                      ? PersonNumber(fill.rowsFailed, 0) +
                            GetMessageText(-1, QStringLiteral(" converted values were refused by the table; the column is as it was."))
                      : ErrorWithNumber(),
                  vbCritical);
      return false;
    }
    result.rowsDone = fill.rowsDone;
    result.rowsChanged = fill.rowsWritten;
  }
  // The alter names the table; on a copy it names the copy.
  const QString head = QStringLiteral("Alter Table ") + SqlName(table);
  const QString alterTarget = copy && alter.startsWith(head) ? QStringLiteral("Alter Table ") + SqlName(target) + alter.mid(head.size()) : alter;
  if (!svExecCmdWE(c, alterTarget, form) || (copy && !copy->Complete())) {
    ShowMessage(ErrorWithNumber(), vbCritical);
    return false;
  }
  return true;
}

}  // namespace columndetail

}  // namespace tl
