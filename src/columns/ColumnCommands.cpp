#include "columns/ColumnCommands.h"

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

const QString kViews = QStringLiteral("TallomirViews");

QString ErrorWithNumber() { return LastErrorMessage(); }

// An SQL text literal: apostrophes doubled, so a name holding "'" finds its own rows.
QString TextLiteral(const QString& text) {
  QString t = text;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString ViewRowsWhere(const QString& table, const QString& column) {
  return QStringLiteral(" Where [svTableName] = ") + TextLiteral(table) + QStringLiteral(" And [svFieldName] = ") +
         TextLiteral(column);
}

// The saved layout rows of the column: deleted, or moved to newName. Only where the layouts
// table exists, so a database without one gets no error in its log.
void ChangeViewRows(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column,
                    const std::optional<QString>& newName) {
  if (!conn || conn->IsReadOnly() || !svTableExists(conn, kViews)) return;
  const QString where = ViewRowsWhere(table, column);
  if (newName)
    (void)svExecSQL(conn, QStringLiteral("Update [") + kViews + QStringLiteral("] Set [svFieldName] = ") + TextLiteral(*newName) + where,
                    false);
  else
    (void)svExecSQL(conn, QStringLiteral("Delete From [") + kViews + QLatin1Char(']') + where, false);
}

// A dropped column's layout row goes, and the columns after it move up one place, so the saved
// order has no gap (a gap would put the last columns out of range when the layout is applied).
void DropViewRow(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column) {
  if (!conn || conn->IsReadOnly() || !svTableExists(conn, kViews)) return;
  const Variant position = svExecSQLValue(conn, QStringLiteral("Select [svPosition] From [") + kViews + QLatin1Char(']') +
                                                    ViewRowsWhere(table, column));
  ChangeViewRows(conn, table, column, std::nullopt);
  if (!position.IsNumeric() || position.ToDouble() < 0) return;
  (void)svExecSQL(conn, QStringLiteral("Update [") + kViews + QStringLiteral("] Set [svPosition] = [svPosition] - 1 Where [svTableName] = ") +
                            TextLiteral(table) + QStringLiteral(" And [svPosition] > ") +
                            QString::number(static_cast<long long>(position.ToDouble())),
                  false);
}

// A blank-run collapse: every run of two or more blanks becomes one blank.
QString CollapseBlanks(const QString& text) {
  QString out;
  out.reserve(text.size());
  bool lastBlank = false;
  for (const QChar c : text) {
    const bool blank = c == QLatin1Char(' ');
    if (blank && lastBlank) continue;
    out += c;
    lastBlank = blank;
  }
  return out;
}

// The characters of Windows-1252's codes 128 to 159 (the rest of 160 to 255 is Latin-1).
bool In1252Upper(char16_t u) {
  static const char16_t kHigh[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
                                   0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
                                   0x0161, 0x203A, 0x0153, 0x017E, 0x0178,
                                   // the five unassigned codes, which Windows maps to themselves
                                   0x0081, 0x008D, 0x008F, 0x0090, 0x009D};
  if (u >= 0xA0 && u <= 0xFF) return true;
  for (const char16_t h : kHigh)
    if (h == u) return true;
  return false;
}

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

// What a rewrite of the rows shows and counts: "n rows processed" with the progress at the
// 1000th row and then every 1000 rows at most every kShownEveryMs (setting a progress bar's
// value repaints it at once: a million rows would otherwise paint it a thousand times, a good
// part of the conversion's time), the Cancel polled before every row. Inside one statement of a working database the
// status texts are set without running events (the statement poll runs them every 100 ms), and
// the poll never stops the statement: a Cancel keeps the rows done, the rest keep their values.
class RowRewriteProgress {
 public:
  RowRewriteProgress(long long total, bool insideStatement) : total_(total), inside_(insideStatement), polling_(insideStatement) {
    if (polling_) previousPoll_ = ado::SetStatementPoll([this] {
      if (previousPoll_) (void)previousPoll_();
      return false;
    });
  }
  ~RowRewriteProgress() {
    if (polling_) ado::SetStatementPoll(std::move(previousPoll_));
  }
  RowRewriteProgress(const RowRewriteProgress&) = delete;
  RowRewriteProgress& operator=(const RowRewriteProgress&) = delete;

  // Before each row: false once Cancel was pressed (the row and the rest are left alone).
  bool Next() {
    if (cancelled_) return false;
    if (StatusCancelled()) {
      cancelled_ = true;
      return false;
    }
    ++rows_;
    if (rows_ % 1000 == 0 && (!shown_.isValid() || shown_.hasExpired(kShownEveryMs))) {
      Show(false);
      shown_.start();
    }
    return true;
  }
  // The count at the end, shown the usual way.
  void Finish() {
    inside_ = false;
    Show(true);
  }
  bool Cancelled() const { return cancelled_; }
  long long Rows() const { return rows_; }

 private:
  void Show(bool last) {
    const QString text = FormatLocal(Variant(static_cast<double>(rows_)), QStringLiteral("#,###")) +
                         GetMessageText(621, QStringLiteral(" rows processed"));
    const int pc = last ? 100 : total_ > 0 ? static_cast<int>(std::min<long long>(100, 100 * rows_ / total_)) : 0;
    if (!inside_) {
      SetStatus(std::nullopt, text, Variant(), pc);
      return;
    }
    StatusSink* sink = CurrentStatusSink();
    if (!sink || bTestSetRunning) return;
    sink->SetLowerText(text);
    sink->SetProgressValue(pc);
    sink->SetProgressVisible(true);
  }

  static constexpr qint64 kShownEveryMs = 40;
  long long total_;
  bool inside_;
  QElapsedTimer shown_;
  const bool polling_;
  ado::StatementPollFn previousPoll_;
  bool cancelled_ = false;
  long long rows_ = 0;
};

long long RowCount(const std::shared_ptr<ado::Connection>& conn, const QString& table) {
  return svExecSQLValue(conn, QStringLiteral("Select Count(*) From ") + SqlName(table)).ToLongLong();
}

// The rows a rewrite's progress is shown against. On a working database the table's largest row
// address, one step down its tree where the count reads every page: at least the count (rows
// deleted leave gaps), so the percentage only ever runs short of 100 until the end shows it.
long long ProgressTotal(const std::shared_ptr<ado::Connection>& conn, const QString& table) {
  if (sqlite3* db = ado::SqliteHandle(*conn)) {
    const QString address = ado::SqliteRowAddress(db, table);
    if (!address.isEmpty()) {
      const Variant top = svExecSQLValue(conn, QStringLiteral("Select Max(") + SqlName(address) + QStringLiteral(") From ") + SqlName(table));
      if (LastErrorNumber == 0 && !top.IsNull()) return std::max<long long>(0, top.ToLongLong());
      if (LastErrorNumber == 0) return 0;  // an empty table
    }
  }
  return RowCount(conn, table);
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

bool IsTextColumn(int adoType);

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

bool ParseReplaceParameter(const QString& parm, QString& find, QString& replacement, bool& regExp) {
  const QString regexpMarker = QStringLiteral("{regexp}");
  const QString plainMarker = QStringLiteral("{repl}");
  qsizetype at = parm.indexOf(regexpMarker, 0, Qt::CaseInsensitive);
  qsizetype length = regexpMarker.size();
  regExp = at >= 0;
  if (at < 0) {
    at = parm.indexOf(plainMarker, 0, Qt::CaseInsensitive);
    length = plainMarker.size();
  }
  if (at < 0) {
    find.clear();
    replacement.clear();
    return false;
  }
  find = parm.left(at);
  replacement = parm.mid(at + length);
  return true;
}

QString AdjustmentDescription(int code, const QString& parm) {
  switch (code) {
    case 0: return GetMessageText(822, QStringLiteral("Remove trailing spaces"));
    case 1: return GetMessageText(823, QStringLiteral("Remove leading spaces"));
    case 2: return GetMessageText(824, QStringLiteral("Remove trailing and leading spaces"));
    case 3: return GetMessageText(827, QStringLiteral("Remove all spaces"));
    case 4: return GetMessageText(454, QStringLiteral("Replace multiple spaces with single space"));
    case 5: return GetMessageText(825, QStringLiteral("Convert to uppercase"));
    case 6: return GetMessageText(826, QStringLiteral("Convert to lowercase"));
    case 7: return GetMessageText(828, QStringLiteral("Convert to Propercase"));
    case 8: return GetMessageText(829, QStringLiteral("Remove Non Alphamuneric characters"));
    case 9: return GetMessageText(830, QStringLiteral("Remove Non Printing Characters"));
    case 10: return GetMessageText(-1, QStringLiteral("Remove Non Numeric characters"));
    case 11: return GetMessageText(-1, QStringLiteral("Replace"));
    case 12: return GetMessageText(831, QStringLiteral("Convert to ")) + parm.section(QLatin1Char('|'), 0, 0);
    default: return QString();
  }
}

QString KeepPrintable1252(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 32 && u <= 126)
      out += c;
    else if (u >= 128 && !In1252Upper(u))
      out += QLatin1Char('?');  // the code page cannot hold it: Windows writes "?" (code 63)
  }
  return out;
}

QString AdjustText(int code, const QString& text) {
  switch (code) {
    case 3: {
      QString t = text;
      t.removeIf([](QChar c) { return c.category() == QChar::Separator_Space; });
      return t;
    }
    case 4: return CollapseBlanks(text);
    case 7: return ProperCase(text);
    case 8: return KeepAlphanumeric(text);
    case 9: return KeepPrintable1252(text);
    case 10: return KeepDigits(text);
    default: return text;
  }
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

namespace {

QString AdjustNote(const QString& column, int code, const QString& parm) {
  return GetMessageText(-1, QStringLiteral("Adjust Column ")) + column + QStringLiteral(" - ") + AdjustmentDescription(code, parm);
}

// The failure of a rewrite whose table was left as it was: the audit says so, the user sees why.
// withNumber false: the failure is the program's own refusal in words (a pattern too slow, a
// right the server user lacks ...), shown without the last error's number, which scripts read.
bool RewriteFailed(const QString& table, const QString& column, int code, const QString& parm, bool withNumber = true) {
  const QString error = withNumber ? ErrorWithNumber() : LastErrorText;
  const LastErrorKept kept;  // the audit line's writing leaves what failed for a script
  NoteTableChange(table, AdjustNote(column, code, parm) + GetMessageText(-1, QStringLiteral(" (failed: ")) + error + QLatin1Char(')'));
  ShowMessage(error, vbCritical);
  return false;
}

// What a row's change says beside the new text: a row whose value cannot be worked out keeps
// it (Fail), and Refuse stops the whole change with the last error's text.
enum class RowVerdict { Change, Fail, Refuse };

// Codes 3, 4 and 7 to 11: every row's new text by `change` (the same text: the row stays), in one
// transaction. False with the message shown when the change could not be made.

// A name as the server's own SQL writes it.
QString MySqlColumnName(const QString& name) {
  QString inner = name;
  inner.replace(QLatin1Char('`'), QStringLiteral("``"));
  return QLatin1Char('`') + inner + QLatin1Char('`');
}

bool IsTextColumn(int adoType) {
  return adoType == adVarWChar || adoType == adVarChar || adoType == adWChar || adoType == adChar || adoType == adLongVarWChar ||
         adoType == adLongVarChar;
}

// A MariaDB/MySQL server: the new texts worked out by `change` are written into a numbered copy
// of the table swapped in whole (ServerRowRewrite), so that a table without a key needs no search
// per row and a kill leaves the table as it was or whole. A Cancel keeps the rows done, as on a
// working database: the copy is swapped in with them.
bool RewriteColumnByCopy(const std::shared_ptr<ado::Connection>& c, const QString& table, const QString& column, int adoType,
                         const QString& title, const std::function<QString(const QString&, RowVerdict&)>& change, int code,
                         const QString& parm, AdjustResult& result, bool nullAsEmpty = false) {
  ShowStatus(title);
  auto hide = qScopeGuard([] { HideStatus(QString(), false); });
  long width = 0;  // a text the column cannot hold keeps the row's value and counts as failed
  if (IsTextColumn(adoType) && adoType != adLongVarWChar && adoType != adLongVarChar) {
    std::vector<ado::FieldInfo> columns;
    if (!c->Columns(table, columns))
      for (const ado::FieldInfo& f : columns)
        if (f.name.compare(column, Qt::CaseInsensitive) == 0) width = f.definedSize;
  }
  ServerRowRewrite copy(c, table);
  if (!copy.Make()) return RewriteFailed(table, column, code, parm, !copy.RefusedWithWords());
  RowRewriteCounts counts;
  std::optional<std::pair<QString, long>> refusal;  // the change refused the run: its last error
  const bool collected = copy.Collect(
      column, {QStringLiteral("LONGTEXT CHARACTER SET utf8mb4")},
      [&](const Variant& value, std::vector<Variant>& values) {
        if (value.IsNull() || value.IsEmpty()) {
          if (!nullAsEmpty) return RowRewrite::Keep;
          values[0] = Variant(QString());
          return RowRewrite::Write;
        }
        const QString text = value.ToString();
        RowVerdict verdict = RowVerdict::Change;
        const QString next = change(text, verdict);
        if (verdict == RowVerdict::Refuse) {
          refusal.emplace(LastErrorText, LastErrorNumber);
          return RowRewrite::Refuse;
        }
        if (verdict == RowVerdict::Fail) return RowRewrite::Fail;
        if (next == text) return RowRewrite::Keep;  // unchanged rows are not written
        if (width > 0 && next.size() > width) return RowRewrite::Fail;
        values[0] = Variant(next);
        return RowRewrite::Write;
      },
      counts);
  result.cancelled = counts.cancelled;
  result.rowsDone = counts.rowsDone;
  result.rowsFailed = counts.rowsFailed;
  if (!collected) {
    if (!refusal) return RewriteFailed(table, column, code, parm, !copy.RefusedWithWords());
    // The reading's clean-up does not change what refused the run.
    LastErrorText = refusal->first;
    LastErrorNumber = refusal->second;
    return RewriteFailed(table, column, code, parm, false);
  }
  if (counts.rowsWritten == 0) return true;  // nothing to change: the copy goes, the table stays
  if (!copy.Apply({column}) || !copy.Complete()) return RewriteFailed(table, column, code, parm);
  result.rowsChanged = counts.rowsWritten;
  return true;
}

bool RewriteColumnRows(const std::shared_ptr<ado::Connection>& c, const QString& table, const QString& column, int adoType,
                       const QString& title, const std::function<QString(const QString&, RowVerdict&)>& change,
                       int code, const QString& parm, AdjustResult& result) {
  if (ado::SqliteHandle(*c)) {
    ShowStatus(title);
    auto hide = qScopeGuard([] { HideStatus(QString(), false); });
    RowRewriteProgress progress(ProgressTotal(c, table), true);
    ado::ColumnRewriteCounts counts;
    long long failed = 0;  // rows whose value could not be worked out (they keep it)
    std::optional<std::pair<QString, long>> refusal;  // the change refused the run: its last error
    const ado::AdoError e = ado::RewriteColumnValues(
        *c, table, column, adoType,
        [&](const Variant& value, Variant& answer, bool again) {
          // Cancelled: the rows changed so far stay; the rest are passed over unread.
          if (!again && !progress.Next()) return ado::RewriteAnswer::KeepRest;
          if (value.IsNull() || value.IsEmpty()) return ado::RewriteAnswer::Keep;
          const QString text = value.ToString();
          RowVerdict verdict = RowVerdict::Change;
          const QString next = change(text, verdict);
          if (verdict == RowVerdict::Refuse) {
            refusal.emplace(LastErrorText, LastErrorNumber);
            answer = Variant(LastErrorText);
            return ado::RewriteAnswer::Refuse;
          }
          if (verdict == RowVerdict::Fail) {
            if (!again) ++failed;
            return ado::RewriteAnswer::Keep;
          }
          if (next == text) return ado::RewriteAnswer::Keep;  // unchanged rows are not written
          answer = Variant(next);
          return ado::RewriteAnswer::Write;
        },
        &counts);
    progress.Finish();
    result.cancelled = progress.Cancelled();
    result.rowsDone = progress.Rows();
    if (e) {
      if (refusal) {
        LastErrorText = refusal->first;
        LastErrorNumber = refusal->second;
        return RewriteFailed(table, column, code, parm, false);
      }
      LastErrorText = e.description;
      LastErrorNumber = e.number;
      return RewriteFailed(table, column, code, parm);
    }
    result.rowsChanged = counts.rowsWritten;
    result.rowsFailed = counts.rowsChanged - counts.rowsWritten + failed;
    if (counts.rowsChanged > 0 && counts.rowsWritten == 0) {
      LastErrorText = GetMessageText(-1, QStringLiteral("No row of ")) + table +
                      GetMessageText(-1, QStringLiteral(" could be changed; the column is as it was."));
      LastErrorNumber = 0;
      return RewriteFailed(table, column, code, parm);
    }
    return true;
  }
  if (svIsMySqlServer(c)) return RewriteColumnByCopy(c, table, column, adoType, title, change, code, parm, result);
  // A server: the row loop inside one transaction.
  WriteTransaction group(c);
  if (!group.Began()) {
    ShowMessage(ErrorWithNumber(), vbCritical);
    return false;
  }
  long long changed = 0;
  bool refused = false;  // the change refused the whole run (its last error says why)
  auto row = [&](const std::vector<Variant>& v) -> RowValue {
    const Variant& value = v.front();
    if (value.IsNull() || value.IsEmpty()) return RowValue::None();
    const QString text = value.ToString();
    RowVerdict verdict = RowVerdict::Change;
    const QString next = change(text, verdict);
    if (verdict == RowVerdict::Refuse) {
      refused = true;
      return RowValue::Refuse();
    }
    if (verdict == RowVerdict::Fail) return RowValue::Fail();
    if (next == text) return RowValue::None();  // unchanged rows are not written
    ++changed;
    return RowValue::Of(Variant(next));
  };
  const FillResult fill = FillColumnRows(c, table, FillSelect(c, table, {column}, column), title, row, 1);
  result.cancelled = fill.cancelled;
  result.rowsDone = fill.rowsDone;
  result.rowsFailed = fill.rowsFailed;
  result.rowsChanged = fill.rowsWritten;
  if (!fill.ok) {
    const LastErrorKept kept;  // the rollback does not change what failed
    group.Rollback();
    return RewriteFailed(table, column, code, parm, !refused);
  }
  if (changed > 0 && fill.rowsWritten == 0) {
    group.Rollback();
    LastErrorText = GetMessageText(-1, QStringLiteral("No row of ")) + table +
                    GetMessageText(-1, QStringLiteral(" could be changed; the column is as it was."));
    LastErrorNumber = 0;
    return RewriteFailed(table, column, code, parm);
  }
  if (!group.Commit()) return RewriteFailed(table, column, code, parm);
  return true;
}

}  // namespace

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

}  // namespace

bool AdjustColumnCommand(const QString& TableName, const QString& ColumnName, int AdjustmentType,
                         const QString& AdjustmentParm, const std::shared_ptr<ado::Connection>& conn, StatusForm* form,
                         AdjustResult* resultOut) {
  AdjustResult result;
  auto give = qScopeGuard([&] {
    if (resultOut) *resultOut = result;
  });
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) return false;
  const QString table = tbl.TableName;
  const std::shared_ptr<ado::Connection>& c = tbl.oConn;
  // A view's rows are its tables' rows: one code would change them through the view and another
  // could not, so no code adjusts a view.
  if (svIsView(c, table)) {
    LastErrorText = table + GetMessageText(-1, QStringLiteral(" is a view: Adjust Columns changes the columns of tables only. "
                                                              "Nothing was changed."));
    LastErrorNumber = ado::err::kFeatureNotAvailable;
    ShowMessage(LastErrorText, vbCritical);
    return false;
  }
  const int index = tbl.ColumnIndex(ColumnName);
  if (index < 0) {
    ShowMessage(ColumnName + GetMessageText(-1, QStringLiteral(" is not a column of ")) + table, vbCritical);
    return false;
  }
  const std::optional<ado::FieldInfo> field = tbl.Columns(Variant(static_cast<int32_t>(index)));
  const int adoType = field ? field->type : adVarWChar;
  const QString title = GetMessageText(821, QStringLiteral("Adjusting ")) + ColumnName;
  const QString col = SqlName(ColumnName);
  const QString update = QStringLiteral("Update ") + SqlName(table) + QStringLiteral(" Set ") + col + QStringLiteral(" = ");
  // The column joined with an empty text, so that a Null becomes "": Jet's & does that; a server's
  // concatenation of a Null gives Null, so there it is Coalesce.
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(c);
  const bool jet = !dbi || dbi->dbType.compare(QLatin1String("JET"), Qt::CaseInsensitive) == 0;
  const QString joined = jet ? col + QStringLiteral(" & \"\"") : QStringLiteral("Coalesce(") + col + QStringLiteral(", '')");
  QString statement;
  switch (AdjustmentType) {
    case 0: statement = update + QStringLiteral("RTrim(") + joined + QLatin1Char(')'); break;
    case 1: statement = update + QStringLiteral("LTrim(") + joined + QLatin1Char(')'); break;
    // Trim alone: it cuts both ends already, and an LTrim inside it would be one more function
    // call per row for nothing.
    case 2: statement = update + QStringLiteral("Trim(") + joined + QLatin1Char(')'); break;
    case 5:
    case 6:
      // A MariaDB/MySQL server's own letter case differs from the program's (it keeps "ß" where a
      // working database gives "SS"): the program's texts go into a copy swapped in whole.
      if (svIsMySqlServer(c)) {
        const bool upper = AdjustmentType == 5;
        if (!RewriteColumnByCopy(
                c, table, ColumnName, adoType, title,
                [upper](const QString& text, RowVerdict&) { return upper ? text.toUpper() : text.toLower(); },
                AdjustmentType, AdjustmentParm, result, true))
          return false;
        break;
      }
      statement = update + (AdjustmentType == 5 ? QStringLiteral("UCase(") : QStringLiteral("LCase(")) + joined + QLatin1Char(')');
      break;
    case 12: {
      QString problem;
      const QString type = ConvertTypeSql(c, AdjustmentParm, &problem);
      const std::optional<ColumnConversion> to = ParseColumnConversion(AdjustmentParm);
      if (type.isEmpty() || !to) {
        ShowMessage(problem, vbCritical);
        return false;
      }
      const QString alter =
          QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Alter Column ") + col + QLatin1Char(' ') + type;
      if (!ConvertColumn(c, table, ColumnName, adoType, title, *to, AdjustmentParm, alter, form,
                         result))
        return false;
      break;
    }
    case 3: case 4: case 7: case 8: case 9: case 10: case 11: {
      QString find, replacement;
      bool regExp = false;
      std::optional<tlRegExp> re;
      if (AdjustmentType == 11) {
        // An empty find or replacement is refused: replacing by nothing is never asked for here.
        if (!ParseReplaceParameter(AdjustmentParm, find, replacement, regExp) || find.isEmpty() || replacement.isEmpty()) {
          ShowMessage(GetMessageText(-1, QStringLiteral("A parameter is missing")), vbCritical);
          return false;
        }
        if (regExp) {
          re.emplace(find, true, true, false);
          if (!re->IsValid()) {
            ShowMessage(GetMessageText(-1, QStringLiteral("Invalid regular expression ")) + find + QStringLiteral("\n\n") +
                            re->ErrorText(),
                        vbCritical);
            return false;
          }
        }
      }
      const int code = AdjustmentType;
      // On a MariaDB/MySQL server a plain replacement is the server's own REPLACE, which gives
      // exactly the same texts, in one statement (a text column; a replacement no longer than
      // what it replaces, so that every new value fits the column as on a working database).
      // A Cancel stops the statement and leaves the column as it was.
      if (svIsMySqlServer(c) && IsTextColumn(adoType) && code == 11 && !regExp && replacement.size() <= find.size()) {
        const QString name = MySqlColumnName(ColumnName);
        const QString value = QStringLiteral("REPLACE(") + name + QStringLiteral(", ") + ServerRowRewrite::Literal(Variant(find)) +
                              QStringLiteral(", ") + ServerRowRewrite::Literal(Variant(replacement)) + QLatin1Char(')');
        ShowStatus(title);
        const bool ran = svExecCmdWE0(c, QStringLiteral("UPDATE ") + MySqlColumnName(table) + QStringLiteral(" SET ") + name +
                                             QStringLiteral(" = ") + value,
                                      form);
        const bool cancelled = !ran && StatusCancelled();
        HideStatus(QString(), false);
        if (!ran && cancelled) return RewriteFailed(table, ColumnName, code, AdjustmentParm);
        // A text the server cannot compare with the column's (another character set) goes the
        // way of the other codes.
        if (ran) break;
      }
      long long asked = 0;
      const auto change = [&](const QString& text, RowVerdict& verdict) {
        if (code != 11) return AdjustText(code, text);
        if (!regExp) return QString(text).replace(find, replacement, Qt::CaseSensitive);
        // A pattern that hits the backtracking limit on the first rows, or costs too much time on
        // them, is refused before any row is changed; later a row that hits the limit keeps its
        // value and is counted as failed.
        const bool probing = asked++ < tlRegExp::kProbeRows;
        bool limitHit = false;
        QString next = re->Replace(text, replacement, &limitHit);
        const bool slow = probing && !limitHit && re->TooSlow();
        if (limitHit || slow) {
          if (probing) {
            LastErrorText = slow ? re->SlowRefusalText(ColumnName) : re->LimitRefusalText(ColumnName);
            LastErrorNumber = 5017;
          }
          verdict = probing ? RowVerdict::Refuse : RowVerdict::Fail;
        }
        return next;
      };
      if (!RewriteColumnRows(c, table, ColumnName, adoType, title, change, code, AdjustmentParm, result)) return false;
      break;
    }
    default:
      ShowMessage(QString::number(AdjustmentType) +
                      GetMessageText(-1, QStringLiteral(" is not an adjustment code; the codes are 0 to 12.")),
                  vbCritical);
      return false;
  }

  if (!statement.isEmpty()) {
    ShowStatus(title);
    const bool ran = svExecCmdWE(c, statement, form);
    HideStatus(QString(), false);
    if (!ran) {
      ShowMessage(ErrorWithNumber(), vbCritical);
      return false;
    }
  }

  ChangeViewRows(c, TableName, ColumnName, std::nullopt);
  QString note = AdjustNote(ColumnName, AdjustmentType, AdjustmentParm);
  if (result.cancelled)
    note += GetMessageText(-1, QStringLiteral(" (cancelled after ")) + PersonNumber(result.rowsDone, 0) +
            GetMessageText(-1, QStringLiteral(" rows)"));
  if (result.rowsFailed > 0)
    note += QStringLiteral(" (") + PersonNumber(result.rowsFailed, 0) +
            RowsAfterCount(result.rowsFailed, GetMessageText(-1, QStringLiteral(" rows failed)")));
  NoteTableChange(table, note);
  // The Cancel says what it kept, once: left as the last error with the cancel's number, so that
  // the run it stops (a macro's) does not say it again.
  if (result.cancelled) {
    LastErrorText = GetMessageText(-1, QStringLiteral("Cancelled after ")) + PersonNumber(result.rowsDone, 0) +
                    GetMessageText(-1, QStringLiteral(" rows; ")) + PersonNumber(result.rowsChanged, 0) +
                    GetMessageText(-1, QStringLiteral(" rows were changed and keep their new values."));
    LastErrorNumber = ado::err::kCancelled;
    ShowMessage(LastErrorText, vbExclamation);
  }
  if (result.rowsFailed > 0)
    ShowMessage(result.rowsFailed == 1
                    ? GetMessageText(-1, QStringLiteral("1 row of ")) + ColumnName +
                          GetMessageText(-1, QStringLiteral(" could not be changed and keeps its value."))
                    : PersonNumber(result.rowsFailed, 0) + GetMessageText(-1, QStringLiteral(" rows of ")) + ColumnName +
                          GetMessageText(-1, QStringLiteral(" could not be changed and keep their values.")),
                vbExclamation);
  result.ok = true;
  return true;
}

QString RenameColumnSql(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column,
                        const QString& newName) {
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(conn);
  if (dbi && dbi->dbType.compare(QLatin1String("MSSQL"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("exec sp_rename ") + TextLiteral(table + QLatin1Char('.') + column) + QStringLiteral(", ") +
           TextLiteral(newName) + QStringLiteral(", 'COLUMN'");
  return QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Rename Column ") + SqlName(column) +
         QStringLiteral(" To ") + SqlName(newName);
}

bool RenameColumnCommand(const QString& TableName, const QString& ColumnName, const QString& newColumnName,
                         const std::shared_ptr<ado::Connection>& conn) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) {
    ShowMessage(ErrorWithNumber(), vbCritical);
    return false;
  }
  const QString table = tbl.TableName;
  if (newColumnName.isEmpty()) {
    ShowMessage(GetMessageText(-1, QStringLiteral("A column needs a name.")), vbCritical);
    return false;
  }
  if (!svExecSQL(tbl.oConn, RenameColumnSql(tbl.oConn, table, ColumnName, newColumnName), false)) {
    ShowLastErrorMessage(QString(), vbCritical, false);
    return false;
  }
  ChangeViewRows(tbl.oConn, TableName, ColumnName, newColumnName);
  NoteTableChange(table, GetMessageText(818, QStringLiteral("Renamed Column ")) + ColumnName +
                             GetMessageText(819, QStringLiteral(" to ")) + newColumnName);
  return true;
}

bool RemoveColumnCommand(const QString& TableName, const QString& ColumnName, const std::shared_ptr<ado::Connection>& conn,
                         StatusForm* form) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) return false;
  if (tbl.ColumnIndex(ColumnName) < 0) return true;
  const QString table = tbl.TableName;
  const QString statement =
      QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Drop Column ") + SqlName(ColumnName);
  if (!svExecCmd(tbl.oConn, statement, form)) {
    ShowMessage(ErrorWithNumber() + QStringLiteral("\n\n") + statement, vbCritical);
    return false;
  }
  DropViewRow(tbl.oConn, TableName, ColumnName);
  NoteTableChange(table, GetMessageText(820, QStringLiteral("Removed Column ")) + ColumnName);
  return true;
}

bool DuplicateColumnCommand(const QString& TableName, const QString& ColumnName, const std::shared_ptr<ado::Connection>& conn,
                            QString* newNameOut, StatusForm* form) {
  clsADOTable tbl;
  if (!tbl.Init(conn, nullptr, TableName)) {
    ShowMessage(ErrorWithNumber(), vbCritical);
    return false;
  }
  const QString table = tbl.TableName;
  const int index = tbl.ColumnIndex(ColumnName);
  const std::optional<ado::FieldInfo> column = index >= 0 ? tbl.Columns(Variant(static_cast<int32_t>(index))) : std::nullopt;
  if (!column) {
    ShowMessage(ColumnName + GetMessageText(-1, QStringLiteral(" is not a column of ")) + table, vbCritical);
    return false;
  }
  // The column's own declared type, so fractions, Boolean and memo columns keep what they hold.
  const std::shared_ptr<clsDBInterface> dbi = clsDBIConnections::o(tbl.oConn);
  ado::FieldInfo copy = *column;
  copy.autoIncrement = false;
  const QString type = dbi ? dbi->GetSQLDataType(copy) : QString();
  const QString newName = svUniqueColumnName(tbl.oConn, table, ColumnName);
  // On a working database the new column and its copy are one transaction: a kill or a failure
  // part-way leaves no column. (A server's Alter Table commits by itself; there a failed copy
  // drops the column again.)
  std::optional<WriteTransaction> group;
  if (ado::SqliteHandle(*tbl.oConn)) {
    group.emplace(tbl.oConn);
    if (!group->Began()) {
      ShowMessage(ErrorWithNumber(), vbCritical);
      return false;
    }
  }
  if (!svExecCmdWE(tbl.oConn, QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Add Column ") + SqlName(newName) +
                                  QLatin1Char(' ') + type,
                   form)) {
    ShowMessage(ErrorWithNumber(), vbCritical);
    return false;
  }
  if (!svExecCmdWE(tbl.oConn, QStringLiteral("Update ") + SqlName(table) + QStringLiteral(" Set ") + SqlName(newName) +
                                  QStringLiteral(" = ") + SqlName(ColumnName),
                   form)) {
    QString text = ErrorWithNumber();
    if (group)
      group->Rollback();
    else if (!svExecSQL(tbl.oConn, QStringLiteral("Alter Table ") + SqlName(table) + QStringLiteral(" Drop Column ") + SqlName(newName), false))
      text += QStringLiteral("\n\n") + ErrorWithNumber();
    ShowMessage(text, vbCritical);
    return false;
  }
  if (group && !group->Commit()) {
    ShowMessage(ErrorWithNumber(), vbCritical);
    return false;
  }
  NoteTableChange(table, GetMessageText(-1, QStringLiteral("Duplicate Column ")) + ColumnName + QStringLiteral(" -> ") + newName);
  if (newNameOut) *newNameOut = newName;
  return true;
}

QStringList AdjustColumnScriptLines(const QString& table, const QString& column, int code, const QString& parm) {
  return CheckedScriptCall(QStringLiteral("AdjustColumn"), table,
                           {ScriptStringLiteral(column), QString::number(code), ScriptStringLiteral(parm)});
}

QStringList RenameColumnScriptLines(const QString& table, const QString& column, const QString& newName) {
  return {QStringLiteral("If Not tlm.RenameColumn(") + ScriptStringLiteral(table) + QStringLiteral(", ") +
              ScriptStringLiteral(column) + QStringLiteral(", ") + ScriptStringLiteral(newName) + QStringLiteral(") Then"),
          QStringLiteral("\tEndScript"), QStringLiteral("End If")};
}

QString RemoveColumnScriptLine(const QString& table, const QString& column) {
  return QStringLiteral("tlm.RemoveColumn ") + ScriptStringLiteral(table) + QStringLiteral(", ") + ScriptStringLiteral(column);
}

}  // namespace tl
