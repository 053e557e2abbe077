/*
 * Loads a test set from its database row, parses its text into requirements, parameters and code
 * lines, and saves or runs it. OpenSet fills the fields and calls Parse, which expands includes
 * and sends lines outside the code section to TagHandling. Edits travel from the parsed objects
 * through the block writers into the working file and from there into the row, after which the
 * text is parsed again. RunSet turns the code lines into a script with BuildScript, puts this
 * object into the automation object for the length of the run, and restores what was there before.
 */
#include "testsets/TestSetObject.h"

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "automation/vbscript/Lexer.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/table/WorkTables.h"
#include "shared/AppGlobals.h"
#include "shared/ConnectionReference.h"
#include "shared/TextFile.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/ScriptText.h"
#include "shared/TaggedFile.h"
#include "shared/TextChecks.h"
#include "shared/ui/WindowPlacement.h"
#include "shell/mainwindow/frmMain.h"
#include "shell/startup/ShellGlobals.h"
#include "testsets/MappingsFile.h"
#include "testsets/TestSetIncludes.h"
#include "testsets/TestSetSql.h"
#include "testsets/modTestSets.h"
#include "testsets/TestSetUtility.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace tl::ts {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Lines as the tagged-file reader hands them out: ending at CR LF, CR or LF.
QStringList FileLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines << text.mid(start, i - start);
    if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

// On a read error text may already hold part of the file, so callers must not use it when this
// returns false.
bool ReadWholeFile(const QString& path, QString& text) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  text = QString::fromUtf8(f.readAll());
  return f.error() == QFileDevice::NoError;
}

// Values are numbered from 1, like the other per-parameter arrays here. Number and Range values
// are converted to a double and written by WriteNumber; other kinds go into the script as their
// plain text.
QString ValueText(const clsTestSetParameter& p, int i) {
  const Variant& v = p.values[static_cast<size_t>(i)];
  if (p.ParamType == QLatin1String("Number") || p.ParamType == QLatin1String("Range"))
    return clsTestSetParameter::WriteNumber(v.ToDouble());
  return v.ToString();
}

// The folder of the data database: the root window's path when it shows svConn, else the
// connection's data source.
QString DataDatabasePath(const std::shared_ptr<ado::Connection>& conn) {
  // The cast gives null when there is no main form or it is of another class, and the connection
  // is then asked instead.
  if (auto* root = qobject_cast<frmMain*>(oMainForm.data())) {
    if (root->oConn == conn && !root->dbFullName.isEmpty()) return root->dbFullName;
  }
  if (!conn) return QString();
  const QString source = ado::ConnectionStringValue(conn->ConnectionString(), QStringLiteral("Data Source"));
  // Without a data source the whole connection string is returned, so callers must be ready for a
  // result that is not a path; ScriptFilePath tests for that before it takes the folder.
  return source.isEmpty() ? conn->ConnectionString() : source;
}

// Where each run leaves its script to be looked at: beside the data database, or for a server
// database (no file, and its connection string may hold a password) in the user's data folder.
QString ScriptFilePath(const std::shared_ptr<ado::Connection>& conn) {
  const QString db = DataDatabasePath(conn);
  QString folder = db.isEmpty() || svIsConnectionString(db, true) ? UserDataFolder() : FolderPart(db);
  if (folder.isEmpty()) folder = UserDataFolder();
  QDir().mkpath(folder);
  return JoinPath(folder, QStringLiteral("brivex.vbs"));
}

}  // namespace

clsTestSet::~clsTestSet() {
  // The working file is this object's alone.
  if (!SetFileName.isEmpty()) QFile::remove(SetFileName);
}

bool clsTestSet::EnsureWorkingFile() {
  // A file made earlier is used again, so repeated calls keep one file per object; a new one is
  // made when it has been deleted meanwhile.
  if (!SetFileName.isEmpty() && QFile::exists(SetFileName)) return true;
  const QString folder = TempFolder.isEmpty() ? QDir::tempPath() : TempFolder;
  QTemporaryFile f(JoinPath(folder, QStringLiteral("svTempTTestSet-XXXXXX.tlm")));
  // The file must outlive f, which would otherwise delete it on leaving this method. The
  // destructor of the test set removes it instead.
  f.setAutoRemove(false);
  if (!f.open()) {
    ShowMessage(GetMessageText(981, QStringLiteral("Error writing ")) + f.fileTemplate(), vbCritical);
    return false;
  }
  SetFileName = f.fileName();
  return true;
}

// Returns false when the row is missing or the working file cannot be written, and by then the id,
// the connections and perhaps the row's fields are already set. A caller should drop the object
// after a failure.
bool clsTestSet::OpenSet(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn,
                         long long setID, bool bReadWrite, const std::shared_ptr<ado::Recordset>& oRsTS) {
  id = setID;
  svConn = oConn;
  tsConn = tConn;
  bRW = bReadWrite;
  QString text;
  const auto take = [&](const ado::Recordset& rs) {
    setCategory = rs.Value(QStringLiteral("Category")).ToString();
    setName = rs.Value(QStringLiteral("Name")).ToString();
    text = rs.Value(QStringLiteral("Code")).ToString();
    SetEnabled = rs.Value(QStringLiteral("Enabled")).ToBool();
    LastRun = rs.Value(QStringLiteral("LastRun"));
  };
  if (oRsTS) {
    // The caller's recordset is read at its current row and is neither moved nor closed here,
    // unlike the one opened below.
    if (oRsTS->IsEOF() || oRsTS->IsBOF()) return false;
    take(*oRsTS);
  } else {
    std::shared_ptr<ado::Recordset> rs =
        svOpenRs(tConn,
                 QStringLiteral("SELECT [Category], [Name], [Code], [Enabled], [LastRun] FROM [TestSets] Where [ID] = ") +
                     QString::number(setID),
                 QStringLiteral("ReadOnly"));
    if (!rs) return false;
    if (rs->IsEOF()) {
      svCloseRS(rs);
      return false;
    }
    take(*rs);
    svCloseRS(rs);
  }
  if (LastRun.IsNull() || LastRun.IsEmpty()) LastRun = QStringLiteral("n/a");
  if (bRW) {
    // The file gets the text as stored, before Parse expands the includes in place. A later save
    // therefore writes the directives back, not their expansion.
    if (!EnsureWorkingFile() || !WriteTextFileSafely(SetFileName, text)) {
      ShowMessage(GetMessageText(981, QStringLiteral("Error writing ")) + SetFileName, vbCritical);
      return false;
    }
    // A set without text cannot be opened for editing, while a read-only open goes on and yields
    // no code lines.
    if (text.isEmpty()) return false;
  }
  // The mappings must be read before parsing, since TagHandling passes them to each requirement's
  // Init.
  mappings = ReadTestSetMappings(tsConn);
  Parse(text);
  return true;
}

void clsTestSet::Parse(QString& text) {
  // Includes are expanded before the text is split into lines, so included code passes through the
  // same start, end and comment tests as the set's own lines. The caller's string is changed.
  ExpandTestSetIncludes(tsConn, text);
  CodeLines.clear();
  bool code = false;
  int p = 1;
  for (;;) {
    const QString line = Parser.GetNextLine(p, text);
    if (p == -1) break;
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    // The whole line is compared, so "End If" stays code while a lone "end" in any case closes the
    // section. CodeSection is stricter and needs "Start" and "End" in exactly that case.
    if (line.compare(QLatin1String("start"), Qt::CaseInsensitive) == 0) {
      code = true;
      continue;
    }
    if (line.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0) {
      code = false;
      continue;
    }
    if (code)
      CodeLines << line;
    else
      TagHandling(line);
  }
}

void clsTestSet::TagHandling(const QString& line) {
  int n = 0;
  QString tag;
  QString parms;
  // GetTagContents gets the current line and, through the parser's own state, the lines that
  // follow; n is the number of items, and 0 means that there is nothing to handle.
  const QStringList items = Parser.GetTagContents(line, n, tag, parms);
  if (n == 0) return;
  const QString name = tag.toLower();
  if (name == QLatin1String("description")) {
    SetDescription = items.join(kCrLf);
  } else if (name == QLatin1String("requires")) {
    Requires.clear();
    for (const QString& rq : items) {
      auto r = std::make_shared<clsRequires>();
      if (r->Init(rq, &mappings)) Requires.push_back(r);
    }
  } else if (name == QLatin1String("parameters")) {
    Parameters.clear();
    // Items come in pairs, a definition line and its description, the layout ParametersBlock
    // writes. With 3 items the second pair has only its definition at index 2 and gets an empty
    // description.
    for (int i = 0; i < n; i += 2) {
      auto prm = std::make_shared<clsTestSetParameter>();
      if (!prm->Init(items[i], i + 1 < n ? items[i + 1] : QString())) continue;
      // A name defined twice: the later definition takes the earlier one's place.
      bool replaced = false;
      for (auto& old : Parameters) {
        if (old->ParamName.compare(prm->ParamName, Qt::CaseInsensitive) == 0) {
          old = prm;
          replaced = true;
          break;
        }
      }
      if (!replaced) Parameters.push_back(prm);
    }
  }
}

// The pointer belongs to Parameters. Parsing again, as a save does, can replace the entry, so it
// must not be kept across one.
clsTestSetParameter* clsTestSet::FindParameter(const QString& pName) const {
  for (const auto& p : Parameters)
    if (p->ParamName.compare(pName, Qt::CaseInsensitive) == 0) return p.get();
  return nullptr;
}

QString clsTestSet::ParameterDescription(const QString& pName) const {
  const clsTestSetParameter* p = FindParameter(pName);
  return p ? p->ParamDescription : QString();
}

// Index -1 gives what ParamValues returns and 0 the number of values. From 1 up it gives one
// value, but not for a single-valued parameter, where index 1 yields the same empty string as an
// unknown name or an index out of range.
Variant clsTestSet::Parameter(const QString& pName, int pIndex) const {
  const clsTestSetParameter* p = FindParameter(pName);
  if (!p) return QString();
  if (pIndex == -1) return p->ParamValues();
  if (pIndex == 0) return p->nParamValues;
  if (pIndex >= 1 && pIndex <= p->nParamValues && !p->IsSingle()) return p->values[static_cast<size_t>(pIndex)];
  return QString();
}

namespace {
bool IsListKind(const clsTestSetParameter& p) {
  return p.ParamType == QLatin1String("List") || p.ParamType == QLatin1String("CheckList");
}
// A string index is looked up as an item and a number is taken as a position, so the text "2" and
// the number 2 can mean different items.
int ItemNumber(const clsTestSetParameter& p, const Variant& pIndex) {
  return pIndex.IsString() ? p.FindItemNo(pIndex.ToString()) : pIndex.ToLong();
}
}  // namespace

Variant clsTestSet::ListParameter(const QString& pName, const Variant& pIndex) const {
  const clsTestSetParameter* p = FindParameter(pName);
  if (!p || !IsListKind(*p)) return QString();
  const int i = ItemNumber(*p, pIndex);
  // Index 0 asks for a count: the checked items of a CheckList, but all items of a List.
  if (i == 0) return p->ParamType == QLatin1String("CheckList") ? p->nChecked() : p->nParamValues;
  if (i >= 1 && i <= p->nParamValues) return p->values[static_cast<size_t>(i)];
  return QString();
}

bool clsTestSet::ListParameterChecked(const QString& pName, const Variant& pIndex) const {
  const clsTestSetParameter* p = FindParameter(pName);
  if (!p || !IsListKind(*p)) return false;
  const int i = ItemNumber(*p, pIndex);
  // The stored text of a checked item starts with "1"; an index outside 1 to nParamValues counts
  // as unchecked.
  return i >= 1 && i <= p->nParamValues && p->values[static_cast<size_t>(i)].ToString().startsWith(QLatin1Char('1'));
}

Variant clsTestSet::ParameterCheckListToArray(const QString& pName, int n) const {
  const clsTestSetParameter* p = FindParameter(pName);
  if (!p || p->ParamType != QLatin1String("CheckList")) return Variant();
  // An array too small for the items is the script's error, not a silently longer array.
  if (n < p->nParamValues - 1) throw VbError(9, QStringLiteral("Subscript out of range: %1 has %2 items").arg(pName).arg(p->nParamValues));
  Variant a = Variant::MakeArray(0, n);
  // This array starts at 0: item 1 goes to index 0, so 3 items need n of at least 2. Elements are
  // 1 for checked and 0 for unchecked, and those past the last item are left as MakeArray made
  // them.
  for (int i = 1; i <= p->nParamValues; ++i) a.At(i - 1) = p->isChecked(i) ? 1 : 0;
  return a;
}

Variant clsTestSet::ParameterListToArray(const QString& pName, int n, bool bNumeric) const {
  const clsTestSetParameter* p = FindParameter(pName);
  if (!p || p->ParamType != QLatin1String("List")) return Variant();
  // Here item i keeps its number as index, unlike in the check-list array: 3 items need n of at
  // least 3, and element 0 is not filled.
  if (n < p->nParamValues) throw VbError(9, QStringLiteral("Subscript out of range: %1 has %2 items").arg(pName).arg(p->nParamValues));
  Variant a = Variant::MakeArray(0, n);
  for (int i = 1; i <= p->nParamValues; ++i) {
    const Variant& v = p->values[static_cast<size_t>(i)];
    a.At(i) = bNumeric ? Variant(CDbl(v)) : v;
  }
  return a;
}

QString clsTestSet::RequiresHtml(const QString& Template) const {
  ResetRowColor();
  QString html;
  for (const auto& r : Requires) {
    // An unmapped table has no recordset to open; the null is passed on to fieldHtml, so its
    // fields still get their rows.
    std::shared_ptr<ado::Recordset> rs =
        r->actTableName == kNotMapped ? nullptr : svOpenRsSelect(svConn, QStringLiteral("*"), r->actTableName, 1);
    // The template is repeated once per field, and the table cell is filled only in the first of
    // them. A requirement without fields produces no row.
    for (int f = 1; f <= r->nFields; ++f) {
      QString item = Template;
      item.replace(QStringLiteral("%Table%"), f == 1 ? r->TableHtml(svConn) : QString());
      item.replace(QStringLiteral("%Field%"), r->fieldHtml(rs, f));
      item.replace(QStringLiteral("%TDBGColor%"), NextRowColor());
      html += item + kCrLf;
    }
    if (rs) svCloseRS(rs);
  }
  return html;
}

bool clsTestSet::IsMapped() const {
  for (const auto& r : Requires) {
    if (r->actTableName == kNotMapped) return false;
    bool needsRow = false;
    // A table whose fields are all optional is not opened at all; being mapped is enough for it.
    for (int f = 1; f <= r->nFields; ++f) needsRow = needsRow || !r->FieldOptional[static_cast<size_t>(f)];
    if (!needsRow) continue;
    std::shared_ptr<ado::Recordset> rs = svOpenRsSelect(svConn, QStringLiteral("*"), r->actTableName, 1);
    bool ok = rs != nullptr;
    // The loop ends at the first required field that cannot be read, and the recordset is closed
    // below before the result is returned.
    for (int f = 1; ok && f <= r->nFields; ++f)
      if (!r->FieldOptional[static_cast<size_t>(f)]) ok = CanReadField(rs, r->actFieldNames[static_cast<size_t>(f)]);
    if (rs) svCloseRS(rs);
    if (!ok) return false;
  }
  return true;
}

// Only parameters holding one or two values can make this false; one with no values or with three
// or more passes without a look at given.
bool clsTestSet::IsConfigured() const {
  for (const auto& p : Parameters) {
    if (p->nParamValues == 1 && !p->given[1]) return false;
    if (p->nParamValues == 2 && (!p->given[1] || !p->given[2])) return false;
  }
  return true;
}

bool clsTestSet::IsRunnable() const {
  const bool configured = IsConfigured();
  // IsMapped opens recordsets on the data database, so this call costs queries even for a disabled
  // set.
  const bool mapped = IsMapped();
  return SetEnabled && mapped && configured;
}

// ---- Saving ----

bool clsTestSet::SaveTestSet(const QString& txt) {
  // An empty text would leave the set with nothing to run or to edit: the save fails instead.
  if (!bRW || txt.isEmpty()) return false;
  std::shared_ptr<ado::Recordset> rs = svOpenRs(
      tsConn, QStringLiteral("SELECT * FROM [TestSets] Where [ID] = ") + QString::number(id), QStringLiteral("ReadWrite"));
  if (!rs) return false;
  if (rs->IsEOF()) {
    svCloseRS(rs);
    return false;
  }
  const int code = rs->FieldIndex(QStringLiteral("Code"));
  // The steps run left to right and stop at the first failure, a missing Code column included;
  // error number 0 means success. The working file and the parsed state are touched only after the
  // row has been stored, so a failed save leaves them as they were.
  const bool stored = code >= 0 && rs->SetValue(code, txt).number == 0 && rs->Update().number == 0;
  svCloseRS(rs);
  if (!stored) return false;
  WriteTextFileSafely(SetFileName, txt);
  // Parse expands includes in its argument, so it gets a copy and txt stays as the caller passed
  // it.
  QString text = txt;
  Parse(text);
  // A changed text makes the earlier configured mark stale, so it is reset even when the
  // parameters are complete.
  svExecSQL(tsConn, QStringLiteral("UPDATE [TestSets] Set [Configured] = 0 Where [ID] = ") + QString::number(id));
  return true;
}

bool clsTestSet::SaveTestSetAs(const QString& tsName, const QString& txt) {
  if (txt.isEmpty()) return false;
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(tsConn, QStringLiteral("SELECT * FROM [TestSets] Where [ID] = -1"), QStringLiteral("ReadWrite"));
  if (!rs) return false;
  // The query supplies the columns and AddNew the row. The new set takes over this set's category,
  // and the chain stops at the first step that reports an error.
  const bool added = rs->AddNew().number == 0 &&
                     rs->SetValue(rs->FieldIndex(QStringLiteral("Category")), setCategory).number == 0 &&
                     rs->SetValue(rs->FieldIndex(QStringLiteral("Name")), tsName).number == 0 &&
                     rs->SetValue(rs->FieldIndex(QStringLiteral("Code")), txt).number == 0 && rs->Update().number == 0;
  svCloseRS(rs);
  if (!added) return false;
  // From here the object stands for the new row: a later SaveTestSet goes there and leaves the set
  // it was opened from alone.
  id = svExecSQLValue(tsConn, QStringLiteral("SELECT Max(ID) FROM TestSets")).ToLongLong();
  setName = tsName;
  if (bRW && EnsureWorkingFile()) WriteTextFileSafely(SetFileName, txt);
  QString text = txt;
  Parse(text);
  // This must follow Parse, because IsRunnable judges the parsed requirements and parameters.
  // Unlike SaveTestSet, it stores the outcome, with -1 for true.
  svExecSQL(tsConn, QStringLiteral("UPDATE [TestSets] Set [Configured] = ") + (IsRunnable() ? QStringLiteral("-1") : QStringLiteral("0")) +
                        QStringLiteral(" Where [ID] = ") + QString::number(id));
  return true;
}

QString clsTestSet::RequiresBlock() const {
  QStringList lines;
  for (const auto& r : Requires) lines << r->RequiresLine();
  return lines.join(kCrLf);
}

QString clsTestSet::ParametersBlock() const {
  QStringList lines;
  // Each parameter takes a definition line and a description line. An empty description still gets
  // its line break, which keeps the pairs read by TagHandling in step.
  for (const auto& p : Parameters) lines << p->DefinitionLine() + kCrLf + p->ParamDescription;
  return lines.join(kCrLf);
}

bool clsTestSet::WriteTag(const QString& Tag, const QString& Value, bool bBackup) {
  if (!bRW || SetFileName.isEmpty()) return false;
  const QString opening = QLatin1Char('<') + Tag.toLower() + QLatin1Char('>');
  const QString closing = QStringLiteral("</") + Tag.toLower() + QLatin1Char('>');
  QString text;
  if (!ReadWholeFile(SetFileName, text)) return false;
  if (bBackup) {
    // QFile::copy does not overwrite an existing file, so the earlier backup is removed first.
    const QString bak = QString(SetFileName).replace(QStringLiteral(".tlm"), QStringLiteral(".bak"));
    QFile::remove(bak);
    QFile::copy(SetFileName, bak);
  }
  const QStringList lines = FileLines(text);
  QString out;
  out.reserve(text.size() + Value.size() + 64);
  // For the lines "<requires>", "A", "</requires>" and the value "B", the opening line is copied,
  // "A" is skipped, then "B" and the closing tag are written. Other lines are copied with CR LF
  // whatever their ending was, and a text without the tag still counts as success.
  for (qsizetype i = 0; i < lines.size(); ++i) {
    out += lines[i] + kCrLf;
    if (lines[i].toLower() != opening) continue;
    while (i + 1 < lines.size() && lines[i + 1].toLower() != closing) ++i;
    // An empty value writes no line: an empty line would shift the pairs of a parameters block.
    if (!Value.isEmpty()) out += Value + kCrLf;
    out += closing + kCrLf;
    // The test matters for a block with no closing line: there i already stands on the last line
    // and nothing is left to skip.
    if (i + 1 < lines.size()) ++i;  // the closing line, written above
  }
  return WriteTextFileSafely(SetFileName, out);
}

bool clsTestSet::SaveParameters() {
  if (!bRW) return false;
  // Both blocks go into the working file first, and the complete text is then read back and
  // stored. The description, the code and the include directives thus come from the file, not from
  // the parsed objects.
  WriteTag(QStringLiteral("requires"), RequiresBlock());
  WriteTag(QStringLiteral("parameters"), ParametersBlock());
  QString text;
  // Never store an empty or unread text over the set's code.
  if (!ReadWholeFile(SetFileName, text) || text.isEmpty()) return false;
  SaveTestSet(text);
  bDirty = false;
  return true;
}

// ---- Running ----

QString clsTestSet::BuildScript() const {
  // Each step sees the result of the one before: code lines are converted, parameters are filled
  // in, then table and field names, then includes and object prefixes. A parameter value that
  // itself reads like a later placeholder is therefore replaced too.
  QString script;
  for (const QString& line : CodeLines) script += Parser.ConvertToVBStatement(line) + kCrLf;
  if (bDebug) {
    // There is no script debugger to stop in: the run pauses in a message box right after the
    // set's own "Option Explicit" (before includes are expanded, so only the set's own line).
    script.replace(QStringLiteral("Option Explicit\r\n"), QStringLiteral("Option Explicit\r\nMsgBox \"Stop\", 0, ") +
                                                             ScriptStringLiteral(setName) + kCrLf);
  }
  // The replacement covers every occurrence and respects case, so a placeholder must be spelled
  // like the parameter, although the script accessors ignore case.
  const auto put = [&script](const QString& placeholder, const QString& value) { script.replace(placeholder, value); };
  const QString dollar = QStringLiteral("$");
  for (const auto& p : Parameters) {
    const QString& name = p->ParamName;
    const auto date = [&](int i) { return FormatIsoDateTime(p->values[static_cast<size_t>(i)]); };
    if (p->ParamType == QLatin1String("Period")) {
      put(dollar + name + QStringLiteral(".Start$"), date(1));
      put(dollar + name + QStringLiteral(".End$"), date(2));
    } else if (p->ParamType == QLatin1String("Date")) {
      put(dollar + name + dollar, date(1));
    } else if (p->ParamType == QLatin1String("Range")) {
      put(dollar + name + QStringLiteral(".Start$"), ValueText(*p, 1));
      put(dollar + name + QStringLiteral(".End$"), ValueText(*p, 2));
    } else if (p->nParamValues == 1) {
      put(dollar + name + dollar, ValueText(*p, 1));
    } else if (p->nParamValues >= 0) {
      // For a parameter Ages with 3 values, "$Ages(?)$" becomes 3 and "$Ages(2)$" the second
      // value. A placeholder with a number above the count stays in the script.
      put(dollar + name + QStringLiteral("(?)$"), QString::number(p->nParamValues));
      for (int i = 1; i <= p->nParamValues; ++i)
        put(dollar + name + QLatin1Char('(') + QString::number(i) + QStringLiteral(")$"), ValueText(*p, i));
    }
  }
  // Required names become the names actually used in the data database. When two requirements hold
  // the same field name, the first one fills it everywhere.
  for (const auto& r : Requires) {
    put(dollar + r->TableName + dollar, r->actTableName);
    for (int f = 1; f <= r->nFields; ++f)
      put(dollar + r->FieldNames[static_cast<size_t>(f)] + dollar, r->actFieldNames[static_cast<size_t>(f)]);
  }
  // This comes after the placeholders, so text added here is not searched for the set's own
  // parameters and tables.
  ExpandIncludes(script);
  // Only the object prefixes before a member: "x.csv.bak" and texts in quotes stay as written.
  return vbs::RewriteObjectPrefixes(script, {QStringLiteral("sv"), QStringLiteral("tl")}, QStringLiteral("tlm"));
}

bool clsTestSet::RunSet() {
  // The local pointer keeps the automation object alive through the run, and the same object is
  // restored afterwards even if the global changes meanwhile.
  std::shared_ptr<clsTallomirO> obj = oTallomirO;
  Variant keptTestSet;
  std::shared_ptr<ado::Connection> keptConn;
  if (obj) {
    keptTestSet = obj->testSet;
    keptConn = obj->oConn;
    // shared_from_this throws unless a shared_ptr owns this set, so a set created on the stack can
    // be read but not run.
    obj->testSet = Variant(std::static_pointer_cast<DispatchObject>(shared_from_this()));
    obj->oConn = svConn;
  }
  // Temporary tables are dropped before the run as well as after it, so the script does not meet
  // tables left by an earlier one.
  svDropTempTables(svConn);
  const QString script = BuildScript();
  WriteTextFile(ScriptFilePath(svConn), script, false);

  // The former value is kept rather than assumed false: when one set runs inside another, the
  // outer run is still marked as running afterwards.
  const bool keptRunning = bTestSetRunning;
  bTestSetRunning = true;
  RunScriptText(setName, script);
  bTestSetRunning = keptRunning;

  svDropTempTables(svConn);
  // ScriptErrorNumber decides the result. A run without error passes an empty failure text, so the
  // message of an earlier failure does not remain.
  const bool ok = ScriptErrorNumber == 0;
  SetLastTestSetFailure(ok ? QString()
                           : ScriptErrorDescription + QStringLiteral(" near ") + ScriptErrorText + QStringLiteral(" line ") +
                                 QString::number(ScriptErrorLine));
  if (obj) {
    obj->testSet = keptTestSet;
    obj->oConn = keptConn;
  }
  return ok;
}

std::shared_ptr<clsTestSet> RunningFullTestSet() {
  if (!oTallomirO) return nullptr;
  const Variant& v = oTallomirO->testSet;
  // The result is also null when testSet holds an object of another class, because the dynamic
  // cast then fails.
  return v.IsObject() ? std::dynamic_pointer_cast<clsTestSet>(v.Object()) : nullptr;
}

QString DataDatabaseFile(const std::shared_ptr<ado::Connection>& conn) { return DataDatabasePath(conn); }

QString RunScriptFile(const std::shared_ptr<ado::Connection>& conn) { return ScriptFilePath(conn); }

}  // namespace tl::ts

namespace tl {

// The mappings file's list of required tables and fields (MappingsFile.h): it opens every test
// set, so it lives beside the test-set object and the file's reader stays free of it.
bool BuildTableFieldsList(const std::shared_ptr<ado::Connection>& oConn, const std::shared_ptr<ado::Connection>& tConn) {
  std::vector<long long> ids;
  std::shared_ptr<ado::Recordset> rs = svOpenRs(tConn, QStringLiteral("SELECT [ID] FROM [TestSets]"), QStringLiteral("ReadOnly"));
  if (!rs) return false;
  // The IDs are collected and the recordset closed before any set is opened, so it is not held
  // open while the loop runs queries on the same connection.
  for (; !rs->IsEOF(); rs->MoveNext()) ids.push_back(rs->Value(0).ToLongLong());
  svCloseRS(rs);
  for (long long id : ids) {
    ts::clsTestSet set;
    // The set is opened read-only and so creates no working file. The first one that fails ends
    // the whole run, and mappings added for earlier sets stay.
    if (!set.OpenSet(oConn, tConn, id)) {
      ShowMessage(GetMessageText(1011, QStringLiteral("Error opening test set: ")) + QString::number(id), vbCritical);
      return false;
    }
    for (const auto& r : set.Requires)
      for (int f = 1; f <= r->nFields; ++f)
        AddToTableFieldMappings(tConn, r->TableName, r->actTableName, r->GetFieldName(f), r->GetActualFieldName(f),
                                r->FieldTypes[static_cast<size_t>(f)]);
  }
  return true;
}

}  // namespace tl
