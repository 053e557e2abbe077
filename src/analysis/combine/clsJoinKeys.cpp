#include "analysis/combine/clsJoinKeys.h"

#include "analysis/combine/modMatch.h"
#include "analysis/common/AnalysisOutput.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/ado/AdoTypes.h"
#include "data/ado/MemoryRecordset.h"
#include "data/table/TableOps.h"
#include "data/table/WorkTables.h"
#include "data/table/clsADOTable.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/PersonText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>

namespace tl {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString Column(const QString& table, const QString& column) { return SqlName(table) + QLatin1Char('.') + SqlName(column); }

// A name not yet in taken (letter case ignored, as servers compare column names), then taken.
QString Unused(const QString& name, QSet<QString>& taken) {
  QString candidate = name;
  for (int n = 2; taken.contains(candidate.toLower()); ++n) candidate = name + QString::number(n);
  taken.insert(candidate.toLower());
  return candidate;
}

// A field of an in-memory result named (uniquely) after name, typed like model.
ado::FieldInfo ResultField(const std::shared_ptr<ado::MemoryRecordset>& result, const QString& name,
                           const ado::FieldInfo& model) {
  return svFieldLike(svUniqueFieldName(result, name), model);
}

// The rows of a table as the fuzzy match needs them: the key (present or Null) and the selected
// columns (Null as the empty text).
struct FuzzySide {
  std::vector<QString> keys;
  std::vector<bool> present;
  std::vector<std::vector<Variant>> values;
  std::vector<int> columns;  // positions of the selected columns in the table's column order
  ado::FieldInfo keyField;
};

// tick, when given, is called after every 1000 rows read with the count so far; false stops the
// reading (the rows read so far stay).
bool ReadFuzzySide(clsADOTable& t, FuzzySide& side, const std::function<bool(long long rowsRead)>& tick = {}) {
  const int keyIndex = t.ColumnIndex(t.KeyNames[1].ToString());
  if (keyIndex < 0) return false;
  side.keyField = *t.Columns(Variant(keyIndex));
  for (int i = 0; i < t.ColumnsCount(); ++i)
    if (static_cast<size_t>(i) + 1 < t.ColumnTags.size() && t.ColumnTags[static_cast<size_t>(i) + 1].ToBool())
      side.columns.push_back(i);
  std::shared_ptr<ado::Recordset> rs =
      svOpenRs(t.oConn, QStringLiteral("Select * From ") + SqlName(t.TableName), QStringLiteral("ReadOnly"));
  if (!rs) return false;
  for (; !rs->IsEOF(); (void)rs->MoveNext()) {
    const Variant key = rs->Value(keyIndex);
    side.present.push_back(!key.IsNull() && !key.IsEmpty());
    side.keys.push_back(key.ToString());
    std::vector<Variant> row;
    row.reserve(side.columns.size());
    for (const int c : side.columns) row.push_back(svNz(rs->Value(c)));
    side.values.push_back(std::move(row));
    if (tick && side.keys.size() % 1000 == 0 && !tick(static_cast<long long>(side.keys.size()))) break;
  }
  svCloseRS(rs);
  return true;
}

}  // namespace

QStringList clsJoinKeys::SelectedColumns(const clsADOTable& t) {
  QStringList names;
  for (int i = 0; i < t.ColumnsCount(); ++i) {
    if (static_cast<size_t>(i) + 1 >= t.ColumnTags.size() || !t.ColumnTags[static_cast<size_t>(i) + 1].ToBool()) continue;
    if (const std::optional<ado::FieldInfo> col = t.Columns(Variant(i))) names << col->name;
  }
  return names;
}

bool clsJoinKeys::Init(clsADOTable* t1, clsADOTable* t2) {
  t1_ = t1;
  t2_ = t2;
  errMessage.clear();
  KeyNamesP.assign(7, QString());
  KeyNamesS.assign(7, QString());
  nKeys = t1 ? std::min(t1->nKeys, 6) : 0;
  if (!t1 || !t2) nKeys = 0;
  const QString none = GetMessageText(464, QStringLiteral("None"));
  for (int i = 1; i <= nKeys; ++i) {
    const auto at = static_cast<size_t>(i);
    KeyNamesP[at] = at < t1->KeyNames.size() ? t1->KeyNames[at].ToString() : QString();
    KeyNamesS[at] = at < t2->KeyNames.size() ? t2->KeyNames[at].ToString() : QString();
    if (KeyNamesS[at].isEmpty() || KeyNamesS[at] == none || i > t2->nKeys) {
      errMessage = GetMessageText(1053, QStringLiteral("You did not select a secondary column for group # ")) +
                   QString::number(i);
      return false;
    }
    if (t1->ColumnType(Variant(KeyNamesP[at])) != t2->ColumnType(Variant(KeyNamesS[at]))) {
      const QString isA = GetMessageText(1055, QStringLiteral(" is a "));
      errMessage = GetMessageText(1054, QStringLiteral("Group type mismatch: ")) + KeyNamesP[at] + isA +
                   t1->ColumnTypeDescription(Variant(KeyNamesP[at])) + QStringLiteral(". ") + KeyNamesS[at] + isA +
                   t2->ColumnTypeDescription(Variant(KeyNamesS[at])) + QLatin1Char('.');
      return false;
    }
  }
  if (nKeys == 0 || KeyNamesP[1].isEmpty() || KeyNamesP[1] == none) {
    errMessage = GetMessageText(1047, QStringLiteral("You must select at least one set of columns to group on"));
    return false;
  }
  return true;
}

QString clsJoinKeys::JoinStatement(bool bMatches, bool bUnmatched, const QString& newName, bool bFullOuter,
                                   bool bSaveAsQuery) const {
  const QString p = t1_->TableName;
  const QString s = t2_->TableName;
  const QStringList cols1 = SelectedColumns(*t1_);
  const QStringList cols2 = SelectedColumns(*t2_);
  QSet<QString> lower1;
  QSet<QString> lower2;
  for (const QString& c : cols1) lower1.insert(c.toLower());
  for (const QString& c : cols2) lower2.insert(c.toLower());

  // Every output column gets a name of its own: a column both selections hold is named after
  // its table in each copy, so no server has to invent names (or refuse the statement).
  QSet<QString> taken;
  QStringList list;
  for (const QString& c : cols1) {
    const QString name = Unused(lower2.contains(c.toLower()) ? p + QLatin1Char('_') + c : c, taken);
    list << Column(p, c) + (name == c ? QString() : QStringLiteral(" As ") + SqlName(name));
  }
  for (const QString& c : cols2) {
    const QString name = Unused(lower1.contains(c.toLower()) ? s + QLatin1Char('_') + c : c, taken);
    list << Column(s, c) + (name == c ? QString() : QStringLiteral(" As ") + SqlName(name));
  }
  const QString columns = list.join(QLatin1Char(','));

  QStringList pairs;
  for (int i = 1; i <= nKeys; ++i)
    pairs << Column(p, KeyNamesP[static_cast<size_t>(i)]) + QStringLiteral(" = ") + Column(s, KeyNamesS[static_cast<size_t>(i)]);
  const QString on = QStringLiteral("On ") + pairs.join(QStringLiteral(" AND "));

  // The rows of table 1: all of them, or those whose partner key (never Null in a joined row,
  // since the pair compared equal) is there or not.
  QString first = QStringLiteral("Select ") + columns + kCrLf;
  if (!bSaveAsQuery) first += QStringLiteral(" Into ") + SqlName(newName);
  first += QStringLiteral(" From ") + SqlName(p) + kCrLf + QStringLiteral(" Left Outer Join ") + SqlName(s) + kCrLf + on;
  if (!(bMatches && bUnmatched))
    first += QStringLiteral(" Where ") + Column(s, KeyNamesS[1]) + (bMatches ? QStringLiteral(" Is Not Null") : QStringLiteral(" Is Null"));
  QString sql = first;
  // The rows of table 2 that no row of table 1 joins, added as they are (UNION ALL keeps rows
  // that happen to be equal: they are rows of their own in the tables).
  if (bFullOuter)
    sql += kCrLf + QStringLiteral("UNION ALL Select ") + columns + kCrLf + QStringLiteral(" From ") + SqlName(s) + kCrLf +
           QStringLiteral(" Left Outer Join ") + SqlName(p) + kCrLf + on + QStringLiteral(" Where ") +
           Column(p, KeyNamesP[1]) + QStringLiteral(" Is Null");
  if (bSaveAsQuery) sql = QStringLiteral("Create View ") + SqlName(newName) + QStringLiteral(" As ") + sql;
  return sql;
}

bool clsJoinKeys::Join(bool bMatches, bool bUnmatched, const QString& newName, bool bFullOuter, bool bSaveAsQuery) {
  bCancelled = false;
  if (!t1_ || !t2_ || nKeys < 1) return false;
  ShowStatus(GetMessageText(1048, QStringLiteral("Merging ")) + t1_->TableName +
             GetMessageText(543, QStringLiteral(" with ")) + t2_->TableName);
  const QString sql = JoinStatement(bMatches, bUnmatched, newName, bFullOuter, bSaveAsQuery);
  WriteTraceLog(QStringLiteral("clsJoinKeys.Join SQL: ") + kCrLf + sql);
  const bool ok = svExecCmdWE(t1_->oConn, sql, t1_->GetParentForm());
  if (!ok) {
    const QString text = LastErrorMessage();
    // Whatever part of the result a server left behind goes too.
    if (svTableExists(t1_->oConn, newName)) (void)svDropTable(t1_->oConn, newName, false);
    HideStatus();
    ShowMessage(text, vbCritical);
    return false;
  }
  if (StatusCancelled()) {
    // Said once, in the words every Cancel has, and left as the last error so that the run the
    // Cancel stops does not say it again.
    bCancelled = true;
    LastErrorNumber = ado::err::kCancelled;
    LastErrorText = GetMessageText(544, QStringLiteral("Operation Cancelled"));
    HideStatus(LastErrorText, true);
  } else {
    HideStatus();
  }
  return true;
}

QString clsJoinKeys::CompareStatement(const QString& into) const {
  const QString& kCompare1 = WorkTable1;
  const QString& kCompare2 = WorkTable2;
  const int n = t1_->nKeys;
  const QStringList totals1 = SelectedColumns(*t1_);
  const QStringList totals2 = SelectedColumns(*t2_);
  QStringList list;
  for (int i = 1; i <= n; ++i) {
    const QString k = t1_->KeyNames[static_cast<size_t>(i)].ToString();
    list << Column(kCompare1, k) + QStringLiteral(" as ") + SqlName(k + QLatin1Char('1'));
  }
  for (int i = 1; i <= n; ++i) {
    const QString k = t2_->KeyNames[static_cast<size_t>(i)].ToString();
    list << Column(kCompare2, k) + QStringLiteral(" as ") + SqlName(k + QLatin1Char('2'));
  }
  const QString count1 = Column(kCompare1, QStringLiteral("RecordCount"));
  const QString count2 = Column(kCompare2, QStringLiteral("RecordCount"));
  list << count1 + QStringLiteral(" as [RecordCount1]") << count2 + QStringLiteral(" as [RecordCount2]")
       << count2 + QStringLiteral(" - ") + count1 + QStringLiteral(" as [CountDifference]");
  for (const QString& c : totals1)
    list << Column(kCompare1, QStringLiteral("Total") + c) + QStringLiteral(" as ") + SqlName(QStringLiteral("Total") + c + QLatin1Char('1'));
  for (const QString& c : totals2)
    list << Column(kCompare2, QStringLiteral("Total") + c) + QStringLiteral(" as ") + SqlName(QStringLiteral("Total") + c + QLatin1Char('2'));
  if (!totals1.isEmpty() && !totals2.isEmpty())
    list << Column(kCompare2, QStringLiteral("Total") + totals2[0]) + QStringLiteral(" - ") +
                Column(kCompare1, QStringLiteral("Total") + totals1[0]) + QStringLiteral(" as [svTotDifference]");
  const QString columns = list.join(QLatin1Char(',') + kCrLf) + kCrLf;

  QStringList pairs;
  for (int i = 1; i <= n; ++i)
    pairs << Column(kCompare1, t1_->KeyNames[static_cast<size_t>(i)].ToString()) + QStringLiteral(" = ") +
                 Column(kCompare2, t2_->KeyNames[static_cast<size_t>(i)].ToString());
  const QString on = QStringLiteral("On ") + pairs.join(QStringLiteral(" AND ")) + kCrLf;
  // Every group of table 1 with its partner, then the groups only table 2 has (a group always
  // has a count, so a missing partner shows as a Null count).
  return QStringLiteral("Select ") + kCrLf + columns + (into.isEmpty() ? QString() : QStringLiteral("Into ") + SqlName(into) + kCrLf) +
         QStringLiteral("From ") + SqlName(kCompare1) + QStringLiteral(" Left Outer Join ") + SqlName(kCompare2) + kCrLf + on +
         QStringLiteral("UNION ALL Select") + kCrLf + columns + QStringLiteral("From ") + SqlName(kCompare2) +
         QStringLiteral(" Left Outer Join ") + SqlName(kCompare1) + kCrLf + on + QStringLiteral("Where ") + count1 +
         QStringLiteral(" Is Null");
}

bool clsJoinKeys::Summarize(const QString& newName) {
  bCancelled = false;
  if (!t1_ || !t2_ || t1_->nKeys < 1 || t1_->nKeys != t2_->nKeys) return false;
  // Named after the result, so that comparisons running at once on one server database each
  // keep their own.
  WorkTable1 = svWorkTableName(t1_->oConn, QStringLiteral("tempCompare1") + newName);
  WorkTable2 = svWorkTableName(t1_->oConn, QStringLiteral("tempCompare2") + newName);
  // A failed summary has shown its own message; the statement over it then fails in turn.
  (void)t1_->Summarize(WorkTable1);
  (void)t2_->Summarize(WorkTable2);
  return true;
}

std::shared_ptr<ado::Recordset> clsJoinKeys::CompareRS(const QString& newName) {
  if (!Summarize(newName)) return nullptr;
  const QString sql = CompareStatement(QString());
  WriteTraceLog(QStringLiteral("clsJoinKeys.Compare SQL: ") + kCrLf + sql);
  (void)svDropTable(t1_->oConn, newName, true);
  ShowStatus(QStringLiteral("Comparing ") + t1_->TableName + QStringLiteral(" with ") + t2_->TableName);
  std::shared_ptr<ado::Recordset> rs = svOpenRs(t1_->oConn, sql, QStringLiteral("ReadOnly"));
  if (StatusCancelled()) {
    bCancelled = true;
    if (rs) svCloseRS(rs);
    DropCompareWork();
    HideStatus(QStringLiteral("Compare Cancelled"), true);
    return nullptr;
  }
  HideStatus();
  return rs;
}

bool clsJoinKeys::Compare(const QString& newName, const QString& into) {
  if (!Summarize(newName)) return false;
  const QString sql = CompareStatement(into);
  WriteTraceLog(QStringLiteral("clsJoinKeys.Compare SQL: ") + kCrLf + sql);
  (void)svDropTable(t1_->oConn, into, true);
  ShowStatus(GetMessageText(542, QStringLiteral("Comparing ")) + t1_->TableName + GetMessageText(543, QStringLiteral(" with ")) +
             t2_->TableName);
  const bool ok = svExecCmdWE(t1_->oConn, sql, t1_->GetParentForm());
  DropCompareWork();
  if (StatusCancelled()) {
    bCancelled = true;
    (void)svDropTable(t1_->oConn, into, true);
    HideStatus(GetMessageText(1050, QStringLiteral("Compare Cancelled")), true);
    return false;
  }
  HideStatus();
  if (!ok && svTableExists(t1_->oConn, into)) (void)svDropTable(t1_->oConn, into, true);
  return ok;
}

void clsJoinKeys::DropCompareWork() {
  if (!t1_) return;
  if (!WorkTable1.isEmpty()) (void)svDropTable(t1_->oConn, WorkTable1, true);
  if (!WorkTable2.isEmpty()) (void)svDropTable(t1_->oConn, WorkTable2, true);
}

std::shared_ptr<ado::Recordset> clsJoinKeys::FuzzyMatch(int SensyLower, int SensyUpper, int MaxMatches, bool bTestSet) {
  bCancelled = false;
  if (bTestSet) {
    RelayTestSetStatus(std::nullopt, GetMessageText(853, QStringLiteral("Processing...")), -1);
    RelayTestSetProgress(-1);
  } else {
    ShowStatus(GetMessageText(1051, QStringLiteral("Performing Fuzzy Match")), std::nullopt, Variant(), 0);
  }
  if (!t1_ || !t2_ || t1_->nKeys != 1 || t2_->nKeys != t1_->nKeys) return nullptr;
  // Reading the keys and preparing them may take long on big tables: both show how far they are,
  // yield to the event loop and stop at the status window's Cancel.
  QElapsedTimer sinceShown;
  sinceShown.start();
  auto prepStatus = [&](const QString& text, int percent) {
    if (bTestSet)
      RelayTestSetProgress(-1);
    else
      SetStatus(std::nullopt, text, Variant(), percent);
    sinceShown.restart();
    return !StatusCancelled();
  };
  auto reading = [&](const QString& table) {
    return [&, table](long long rows) {
      return prepStatus(GetMessageText(-1, QStringLiteral("Reading keys of ")) + table + QStringLiteral(": ") +
                            QString::number(rows) + RowsAfterCount(rows, GetMessageText(-1, QStringLiteral(" rows"))),
                        -1);
    };
  };
  FuzzySide one;
  FuzzySide two;
  if (!ReadFuzzySide(*t1_, one, reading(t1_->TableName))) return nullptr;
  if (!ReadFuzzySide(*t2_, two, reading(t2_->TableName))) return nullptr;
  bCancelled = StatusCancelled();

  auto result = std::make_shared<ado::MemoryRecordset>();
  ado::FieldInfo rank;
  rank.name = QStringLiteral("MatchRank");
  rank.type = adInteger;
  rank.definedSize = 4;
  rank.precision = 10;
  (void)result->AppendField(rank);
  (void)result->AppendField(ResultField(result, one.keyField.name, one.keyField));
  (void)result->AppendField(ResultField(result, two.keyField.name, two.keyField));
  for (const int c : one.columns) (void)result->AppendField(ResultField(result, t1_->Columns(Variant(c))->name, *t1_->Columns(Variant(c))));
  for (const int c : two.columns) (void)result->AppendField(ResultField(result, t2_->Columns(Variant(c))->name, *t2_->Columns(Variant(c))));
  (void)result->Open();
  (void)result->SetSort(QStringLiteral("MatchRank"));

  const auto n = static_cast<int32_t>(one.keys.size());
  auto preparing = [&](int64_t done, int64_t total) {
    const int p = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    return prepStatus(GetMessageText(-1, QStringLiteral("Preparing keys: ")) + QString::number(p) + QLatin1Char('%'), p);
  };
  // Every row of table 1 yields once and looks at Cancel; the status text follows at most ten
  // times a second (and at every thousandth row), which keeps a long match as fast as before.
  auto progress = [&](int32_t done, size_t matched) {
    const int p = n > 0 ? static_cast<int>(RoundHalfEven(static_cast<double>(done) / n * 100.0)) : 100;
    if (done % 1000 == 0 || done == n || sinceShown.elapsed() >= 100) {
      if (bTestSet) {
        RelayTestSetProgress(p);
      } else {
        SetStatus(std::nullopt,
                  ProcessingRowText(done, n) + QStringLiteral(". ") +
                      PersonNumber(matched, 0) + RowsAfterCount(matched, QStringLiteral(" rows matched")),
                  Variant(), p);
      }
      sinceShown.restart();
    } else {
      QCoreApplication::processEvents();
    }
    return !StatusCancelled();
  };
  // Within one row's search: every 1000 rows of table 2.
  auto step = [] {
    QCoreApplication::processEvents();
    return !StatusCancelled();
  };
  const std::vector<KeyMatch> found =
      bCancelled ? std::vector<KeyMatch>{}
                 : MatchKeySets(one.keys, one.present, two.keys, two.present, SensyLower, SensyUpper, MaxMatches, progress,
                                preparing, step);
  bCancelled = StatusCancelled();
  for (const KeyMatch& m : found) {
    (void)result->AddNew();
    int f = 0;
    (void)result->SetValue(f++, Variant(m.distance));
    (void)result->SetValue(f++, Variant(one.keys[static_cast<size_t>(m.row1)]));
    (void)result->SetValue(f++, Variant(two.keys[static_cast<size_t>(m.row2)]));
    for (const Variant& v : one.values[static_cast<size_t>(m.row1)]) (void)result->SetValue(f++, v);
    for (const Variant& v : two.values[static_cast<size_t>(m.row2)]) (void)result->SetValue(f++, v);
    (void)result->Update();
  }
  const auto matched = static_cast<long long>(found.size());
  if (result->RecordCount() > 0) (void)result->MoveFirst();

  const bool box = ScriptRunDepth == 0;
  const QString counts = PersonNumber(n, 0) + RowsAfterCount(n, GetMessageText(1033, QStringLiteral(" rows. "))) + PersonNumber(matched, 0) +
                         RowsAfterCount(matched, GetMessageText(1030, QStringLiteral(" rows matched")));
  if (bCancelled) {
    HideStatus(QStringLiteral("Fuzzy Match Cancelled\n\nProcessed ") + counts, box);
  } else if (bTestSet) {
    RelayTestSetStatus(std::nullopt, GetMessageText(852, QStringLiteral("Complete.")), -1);
    RelayTestSetProgress(100);
  } else {
    HideStatus(GetMessageText(1052, QStringLiteral("Fuzzy Match Complete")) + QStringLiteral("\n\n") +
                   GetMessageText(1032, QStringLiteral("Processed ")) + counts,
               box);
  }
  return result;
}

}  // namespace tl
