/*
 * Runs the digital analysis of one amount column and writes its results to a new worksheet.
 * RunDigitalAnalysis prepares the table, Excel and the status display, and BenfordReport checks
 * the columns, makes the sheet and chooses the run: the whole column without keys, or group by
 * group with them. Both runs read a statement grouped by amount into an AmountTally, which
 * RunBenfordTests turns into sheet sections. DigitalRunState carries what the sections need, while
 * RunControl carries cancel and failure back up. The sections write to the output opened by
 * BenfordReport, so it must stay open until the last note is written.
 */
#include "analysis/digital/BenfordRun.h"

#include "shared/PersonText.h"
#include "analysis/common/AnalysisOutput.h"
#include "analysis/digital/BenfordSheet.h"
#include "data/access/DataAccess.h"
#include "data/access/StatementExec.h"
#include "data/table/clsADOTable.h"
#include "excel/XLUtils.h"
#include "excel/XLWriter.h"
#include "excel/clsExcel.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/TestSet.h"
#include "shared/VbFormat.h"

#include <QScopeGuard>

#include <cmath>

namespace tl {

bool TestSelected(const Variant& v) {
  // Only a numeric 1 selects a test: a Boolean True and the text "1" are both refused before the
  // comparison.
  if (v.IsBool() || v.IsNull() || v.IsEmpty() || v.StringPtr() || v.IsObject() || v.IsArray() || v.IsError()) return false;
  return v.ToDouble() == 1.0;
}

std::array<Variant, 6> TestSelections(const std::vector<Variant>& list) {
  std::array<Variant, 6> out;
  // A shorter list leaves the remaining tests empty, thus unselected, and entries past the sixth
  // are dropped.
  for (size_t i = 0; i < out.size() && i < list.size(); ++i) out[i] = list[i];
  return out;
}

namespace {

// The run's own view of its state besides what the sections read.
struct RunControl {
  // Once set it stays set; the loops that read rows and the section writer all end on it.
  bool cancelled = false;
  // Keeps the cancel note single, as both RunBenfordTests and SubsetRun may come to write it.
  bool cancelNoted = false;
  bool failed = false;
  // Written on the sheet at once by Fail, and shown to the user by BenfordReport when the sheet is
  // finished.
  QString failure;
};

// The last 500 rows of the sheet are held back, so that closing notes still find room after the
// sections stop.
long RowMargin() { return ExcelMaxRows() - 500; }

// Key values as the database groups them: Null with Null, texts without regard to letter case.
bool KeysEqual(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  const QString* sa = a.StringPtr();
  const QString* sb = b.StringPtr();
  if (sa && sb) return sa->compare(*sb, Qt::CaseInsensitive) == 0;
  // Two values that are not texts compare by value; a text against another type falls through to a
  // comparison of their texts.
  if (!sa && !sb) return a.OleValue() == b.OleValue();
  return a.ToString().compare(b.ToString(), Qt::CaseInsensitive) == 0;
}

// Reads the grouped statement's rows: per row the key values, the amount and its row count.
class GroupedAmounts {
 public:
  GroupedAmounts(std::shared_ptr<ado::Recordset> rs, int keyCount) : rs_(std::move(rs)), keys_(keyCount) {}
  // A missing recordset counts as ended, so the reading loops need no test of their own.
  bool AtEnd() const { return !rs_ || rs_->IsEOF(); }
  // The current row; false (with the reason) when a value cannot be read.
  bool Read(std::vector<Variant>& keys, Variant& amount, long long& rows, QString& error) {
    // The column order is fixed by the statements of the two runs: the keys first, then the
    // amount, then Count(*). With two keys the amount is column 2 and the count column 3.
    keys.resize(static_cast<size_t>(keys_));
    for (int i = 0; i < keys_; ++i)
      if (!Get(i, keys[static_cast<size_t>(i)], error)) return false;
    Variant count;
    if (!Get(keys_, amount, error) || !Get(keys_ + 1, count, error)) return false;
    rows = count.ToLongLong();
    return true;
  }
  bool Next(QString& error) {
    const ado::AdoError e = rs_->MoveNext();
    if (!e.ok()) error = e.description;
    return e.ok();
  }
  void Close() { svCloseRS(rs_); }

 private:
  bool Get(int i, Variant& v, QString& error) const {
    const ado::AdoError e = rs_->GetValue(i, v);
    if (!e.ok()) error = e.description;
    return e.ok();
  }
  std::shared_ptr<ado::Recordset> rs_;
  int keys_;
};

// Status and cancel check as the reading goes: every 1000 rows.
class Progress {
 public:
  Progress(long long total, int fixedPercent) : total_(total), fixed_(fixedPercent) {}
  // False when the user cancelled.
  bool Tick(long long rowsRead) {
    // One distinct amount can bring many rows at once, so the next mark is worked out from the
    // rows read: at 2500 it becomes 3000. The cancel is looked at only when a mark is reached, so
    // a set of fewer than 1000 rows passes without a look here.
    if (rowsRead < next_) return true;
    next_ = (rowsRead / 1000 + 1) * 1000;
    int pc = fixed_;
    // A negative fixed percentage asks for one from the rows read. It is capped at 100 because the
    // table may have grown since its rows were counted.
    if (pc < 0 && total_ > 0) pc = static_cast<int>(std::min<long long>(100, rowsRead * 100 / total_));
    SetStatus(std::nullopt, std::nullopt, Variant(), pc >= 0 ? std::optional<int>(pc) : std::nullopt);
    return !StatusCancelled();
  }

 private:
  long long total_;
  int fixed_;
  long long next_ = 1000;
};

QString ItemsLabel(long long n) {
  return PersonNumber(static_cast<double>(n), 0) + GetMessageText(626, QStringLiteral(" items"));
}

void NoteCancelled(const DigitalRunState& st, RunControl& ctl, long long rows) {
  if (ctl.cancelNoted) return;
  ctl.cancelNoted = true;
  WriteNoteLine(QStringLiteral("Cancelled: the analysis stopped here. The results of ") + st.SetLabel +
                QStringLiteral(" count the ") + FormatLocal(Variant(rows), QStringLiteral("#,##0")) +
                RowsAfterCount(rows, QStringLiteral(" rows read before the cancel.")));
}

// The sections of one set, in the order of the tests; false when the run is to stop (cancel or
// the row limit).
bool RunBenfordTests(DigitalRunState& st, RunControl& ctl, const AmountTally& t, int keyCount, int progress) {
  // The sections share st, so the row count of this set must be in place before the first one is
  // written.
  st.SetRowCount = t.rows;
  if (XLCurrentRow >= RowMargin()) return false;
  const QString label = st.SetLabel;
  // True for a cancel or for a full sheet, but only the cancel is recorded in ctl; the callers
  // tell the two apart by that flag and the current row.
  auto stop = [&ctl]() {
    if (!ctl.cancelled && StatusCancelled()) ctl.cancelled = true;
    return ctl.cancelled || XLCurrentRow >= RowMargin();
  };
  for (int test = kFirstDigit; test <= kLastTwoDigits; ++test) {
    if (!st.Digital(test)) continue;
    ShowBenfordStatus(st, DigitTestStatus(test) + label, progress);
    const DigitTestResult r = DigitTest(test, t, st.Expected);
    // The title says how many rows the proportions are of, and how many had no digit to give.
    st.SetLabel = DigitTestSetLabel(label, keyCount == 0, r);
    if (SectionFits(st, DigitTestTitle(test), DigitSectionHeight(test))) WriteDigitSection(st, test, r);
    st.SetLabel = label;
    // A cancel during the reading leaves every digit test at the same row: all are written.
    if (!ctl.cancelled && stop()) break;
  }
  // Whether the cancel came during the reading or between two digit tests, the remaining sections
  // are left out and the note says how many rows the results cover.
  if (ctl.cancelled) {
    NoteCancelled(st, ctl, t.rows);
    return false;
  }
  if (XLCurrentRow >= RowMargin()) return false;
  ShowBenfordStatus(st, GetMessageText(895, QStringLiteral("Summarizing. ")) + label, progress);
  if (st.Digital(kDuplication)) {
    ShowBenfordStatus(st, GetMessageText(896, QStringLiteral("Number Duplications. ")) + label, progress);
    if (SectionFits(st, QStringLiteral("Number Duplication Test"), DuplicationSectionHeight(t))) WriteDuplicationSection(st, t);
    if (stop()) return false;
  }
  // The tests below compare groups, so a run without keys is complete here, even if some of them
  // are selected.
  if (keyCount == 0) return true;
  if (st.Subset(kNff)) {
    ShowBenfordStatus(st, GetMessageText(897, QStringLiteral("Number Frequency Factors. ")) + label, progress);
    if (SectionFits(st, QStringLiteral("Number Frequency Factor"), kNffSectionHeight)) WriteNFFSection(st, t);
    if (stop()) return false;
  }
  if (st.Subset(kSubsetDuplication)) {
    ShowBenfordStatus(st, GetMessageText(896, QStringLiteral("Number Duplications. ")) + label, progress);
    if (SectionFits(st, QStringLiteral("Subset Number Duplication"), SubsetDuplicationSectionHeight(t)))
      WriteSubsetDuplicationSection(st, t);
    if (stop()) return false;
  }
  if (st.Subset(kRoundNumbers)) {
    ShowBenfordStatus(st, GetMessageText(898, QStringLiteral("Round Numbers. ")) + label, progress);
    if (SectionFits(st, QStringLiteral("Round Number Test"), kRoundSectionHeight)) WriteRoundNumberSection(st, t);
    if (stop()) return false;
  }
  if (st.Subset(kRelativeSize)) {
    ShowBenfordStatus(st, GetMessageText(899, QStringLiteral("Relative Size Factor. ")) + label, progress);
    if (SectionFits(st, QStringLiteral("Relative Size Factor"), kRsfSectionHeight)) WriteRSFSection(st, t);
    if (stop()) return false;
  }
  return true;
}

// Records the failure and puts it on the sheet without a message box, so the caller can still
// close and format the sheet before the user is told.
void Fail(RunControl& ctl, const QString& what, const QString& reason) {
  ctl.failed = true;
  ctl.failure = what + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
  WriteNoteLine(ctl.failure);
}

// The amounts of the set without keys, as few rows as it has distinct amounts.
void WholeColumnRun(DigitalRunState& st, RunControl& ctl, clsADOTable& table) {
  const QString amount = SqlName(st.AmountColumn);
  const QString from = QStringLiteral(" From ") + SqlName(table.TableName);
  // Cleared first, so that a number found after the call belongs to this statement and not to an
  // earlier error.
  LastErrorNumber = 0;
  const Variant count = svExecSQLValue(table.oConn, QStringLiteral("Select Count(*)") + from);
  if (LastErrorNumber != 0) {
    Fail(ctl, QStringLiteral("The rows of ") + table.TableName + QStringLiteral(" could not be counted"), LastErrorText);
    return;
  }
  const long long total = count.ToLongLong();
  st.SubsetCount = 1;
  st.SetLabel = ItemsLabel(total);
  if (total <= 0) {
    WriteNoteLine(st.AmountColumn + GetMessageText(906, QStringLiteral(" for ")) + table.TableName +
                  QStringLiteral(": the table has no rows, so no test was run."));
    return;
  }
  // Grouping gives each distinct amount once with its rows, and the ascending order is what the
  // tally's lists of equal counts and of pairs rely on.
  auto rs = svOpenRs(table.oConn,
                     QStringLiteral("Select ") + amount + QStringLiteral(", Count(*)") + from + QStringLiteral(" Group By ") +
                         amount + QStringLiteral(" Order By ") + amount,
                     QStringLiteral("ForwardReadOnly"));
  if (!rs) {
    Fail(ctl, QStringLiteral("The column ") + st.AmountColumn + QStringLiteral(" could not be read"), LastErrorText);
    return;
  }
  GroupedAmounts reader(rs, 0);
  // The list of amounts occurring twice is limited to the rows a sheet can have.
  AmountTally tally(st.RoundMultiples, ExcelMaxRows());
  Progress progress(total, -1);
  std::vector<Variant> keys;
  QString error;
  while (!reader.AtEnd()) {
    Variant value;
    long long rows = 0;
    if (!reader.Read(keys, value, rows, error)) break;
    tally.Add(value, rows);
    // A cancel keeps the partial tally: the loop ends, and RunBenfordTests still writes the digit
    // tests for the rows read so far.
    if (!progress.Tick(tally.rows)) {
      ctl.cancelled = true;
      break;
    }
    if (!reader.Next(error)) break;
  }
  reader.Close();
  // Unlike a cancel, a read error discards the tally, so no section is written from an incomplete
  // set.
  if (!error.isEmpty()) {
    Fail(ctl, QStringLiteral("The column ") + st.AmountColumn + QStringLiteral(" could not be read"), error);
    return;
  }
  // A count that moved since it was taken: the rows read are the set.
  st.SetLabel = ItemsLabel(tally.rows);
  RunBenfordTests(st, ctl, tally, 0, -1);
}

// False (nothing written) when no group has enough rows.
bool SubsetRun(DigitalRunState& st, RunControl& ctl, clsADOTable& table, double minimum, bool& noGroups) {
  noGroups = false;
  const QString keys = table.KeyFieldList(false, false);
  const QString amount = SqlName(st.AmountColumn);
  const QString from = QStringLiteral(" From ") + SqlName(table.TableName);
  // The minimum goes into the statement in invariant form, whatever the user's locale.
  const QString having = QStringLiteral(" Having Count(*) >= ") + QString::number(minimum, 'g', 17);
  LastErrorNumber = 0;
  // The inner statement gives one row per group that is large enough and the outer one counts
  // them; the result serves as the total for the percentages.
  const Variant groups = svExecSQLValue(table.oConn, QStringLiteral("Select Count(*) From (Select ") + keys + from +
                                                         QStringLiteral(" Group By ") + keys + having +
                                                         QStringLiteral(") As [svGroups]"));
  if (LastErrorNumber != 0) {
    Fail(ctl, QStringLiteral("The groups of ") + table.TableName + QStringLiteral(" could not be counted"), LastErrorText);
    return true;
  }
  st.SubsetCount = static_cast<long>(groups.ToLongLong());
  if (st.SubsetCount <= 0) {
    noGroups = true;
    return false;
  }
  // Ordering by the keys first puts the rows of a group next to each other, which the loop below
  // needs to find where a group ends. This statement has no Having, so groups that are too small
  // arrive too and are dropped after reading.
  auto rs = svOpenRs(table.oConn,
                     QStringLiteral("Select ") + keys + QLatin1Char(',') + amount + QStringLiteral(", Count(*)") + from +
                         QStringLiteral(" Group By ") + keys + QLatin1Char(',') + amount + QStringLiteral(" Order By ") +
                         keys + QLatin1Char(',') + amount,
                     QStringLiteral("ForwardReadOnly"));
  if (!rs) {
    Fail(ctl, QStringLiteral("The groups of ") + table.TableName + QStringLiteral(" could not be read"), LastErrorText);
    return true;
  }
  GroupedAmounts reader(rs, st.GroupKeyCount);
  QString error;
  std::vector<Variant> rowKeys, groupKeys;
  Variant value;
  long long rows = 0;
  // The reading is one row ahead: rowKeys, value and rows hold a row not yet tallied whenever have
  // is true, and the next group starts with it.
  bool have = !reader.AtEnd() && reader.Read(rowKeys, value, rows, error);
  long done = 0;
  while (have && !ctl.cancelled) {
    // A copy is needed, because rowKeys is overwritten by the first row of the following group
    // before the label is built.
    groupKeys = rowKeys;
    AmountTally tally(st.RoundMultiples, ExcelMaxRows());
    // With 12 groups and 2 done, the third shows 3 * 100 / 12 = 25 percent for as long as it is
    // read.
    const int pc = static_cast<int>(std::min<long long>(100, (done + 1) * 100LL / st.SubsetCount));
    Progress progress(0, pc);
    // The rows of one group, up to the first row whose keys differ.
    for (;;) {
      tally.Add(value, rows);
      if (!progress.Tick(tally.rows)) {
        ctl.cancelled = true;
        break;
      }
      if (!reader.Next(error)) break;
      have = !reader.AtEnd() && reader.Read(rowKeys, value, rows, error);
      if (!have) break;
      bool same = true;
      for (int k = 0; k < st.GroupKeyCount && same; ++k)
        same = KeysEqual(rowKeys[static_cast<size_t>(k)], groupKeys[static_cast<size_t>(k)]);
      if (!same) break;
    }
    // The group being read is incomplete after an error, so it is not written; the groups before
    // it stay on the sheet.
    if (!error.isEmpty()) break;
    // Compares rows, not distinct amounts: with a minimum of 3, an amount on two rows and another
    // on one make a group that passes. Skipped groups do not advance done, so the subset numbers
    // have no gaps.
    if (static_cast<double>(tally.rows) < minimum) continue;
    ++done;
    st.SetLabel = GetMessageText(885, QStringLiteral("Subset #")) + QString::number(done) + QStringLiteral(": ");
    // Key names count from 1 and the values read count from 0, hence the shift. Keys Region and
    // Year give "Region=West/Year=2020", and a Null shows as nothing after the equals sign.
    for (int k = 1; k <= st.GroupKeyCount; ++k) {
      const Variant& v = groupKeys[static_cast<size_t>(k - 1)];
      st.SetLabel += st.GroupKeyNames[static_cast<size_t>(k)] + QLatin1Char('=') + (v.IsNull() ? QString() : v.ToString());
      if (k < st.GroupKeyCount) st.SetLabel += QLatin1Char('/');
    }
    const int percent = static_cast<int>(std::min<long long>(100, done * 100LL / std::max<long>(st.SubsetCount, 1)));
    const bool more = RunBenfordTests(st, ctl, tally, st.GroupKeyCount, percent);
    // Asked once more, because the group may have finished its last section before the cancel
    // came; the note after the loop then covers that case.
    if (ctl.cancelled || StatusCancelled()) {
      ctl.cancelled = true;
      break;
    }
    if (XLCurrentRow >= RowMargin()) {
      WriteNoteLine(QStringLiteral("The worksheet is nearly full: the groups after ") + st.SetLabel +
                    QStringLiteral(" were not analysed."));
      break;
    }
    if (!more) break;
  }
  reader.Close();
  // Written only if RunBenfordTests has not noted the cancel already, for instance when the group
  // being read was below the minimum.
  if (ctl.cancelled && !ctl.cancelNoted) {
    ctl.cancelNoted = true;
    WriteNoteLine(QStringLiteral("Cancelled: the analysis stopped after ") + st.SetLabel + QLatin1Char('.'));
  }
  if (!error.isEmpty())
    Fail(ctl, QStringLiteral("The groups of ") + table.TableName + QStringLiteral(" could not be read"), error);
  return true;
}

}  // namespace

void ShowBenfordStatus(const DigitalRunState& st, const QString& message, int progress) {
  // In a test set the text goes to the set's own status; otherwise the window is updated when open
  // and opened when not.
  if (st.bTestSetRun) {
    RelayTestSetStatus(std::nullopt, message, progress);
  } else if (StatusVisible()) {
    SetStatus(std::nullopt, message, Variant(), progress);
  } else {
    ShowStatus(std::nullopt, message, Variant(), progress);
  }
}

bool BenfordReport(clsADOTable& table, clsExcel& excel, const QString& column, const std::array<Variant, 6>& digitalTests,
                   const std::array<Variant, 6>& subsetTests, double minimumSubsetCount, bool bTestSet,
                   DigitalRunState* stateOut) {
  DigitalRunState st;
  st.bTestSetRun = bTestSet;
  st.DigitalTests = digitalTests;
  st.SubsetTests = subsetTests;
  st.RoundMultiples = {5, 10};
  st.Expected = MakeExpectedDigitTable();
  st.TableName = table.TableName;
  // Hands the state to the caller on every way out, including the early returns, so stateOut is
  // filled after a refusal too.
  auto keep = qScopeGuard([&] {
    if (stateOut) *stateOut = st;
  });

  // The columns and the number of keys are checked before a sheet is made, so a refused call
  // leaves the workbook as it was.
  if (table.ColumnIndex(column) < 0) {
    LastErrorText = column + QStringLiteral(" is not a column of ") + table.TableName;
    LastErrorNumber = 108651;
    ShowMessage(LastErrorText, vbCritical);
    return false;
  }
  if (table.nKeys > 3) {
    LastErrorText = QStringLiteral("The digital analysis takes at most three group columns.");
    LastErrorNumber = 108652;
    ShowMessage(LastErrorText, vbCritical);
    return false;
  }
  // The table object keeps its key names from position 1.
  for (int k = 1; k <= table.nKeys; ++k) {
    const QString key = table.KeyNames[static_cast<size_t>(k)].ToString();
    if (table.ColumnIndex(key) < 0) {
      LastErrorText = key + QStringLiteral(" is not a column of ") + table.TableName;
      LastErrorNumber = 108651;
      ShowMessage(LastErrorText, vbCritical);
      return false;
    }
  }

  const QString wanted = bTestSet ? QStringLiteral("DigitalAnalysis") : table.TableName + QStringLiteral("DigitalAnalysis");
  const QString name = excel.CreateNewSheet(wanted, nullptr, false, false);
  auto book = excel.xlApp ? excel.xlApp->ActiveWorkbook() : nullptr;
  st.ReportSheet = name.isEmpty() || !book ? nullptr : book->Sheet(name);
  if (!st.ReportSheet) {
    LastErrorText = GetMessageText(882, QStringLiteral("Can't create sheet: ")) + table.TableName + QStringLiteral("DigitalAnalysis");
    LastErrorNumber = 108650;
    return false;
  }
  OpenOutput(1, st.ReportSheet);
  bool outputOpen = true;
  // Closes the output if the function is left early. The normal paths close it themselves and
  // clear outputOpen, so that it is closed once.
  auto closeOutput = qScopeGuard([&] {
    if (outputOpen) CloseOutput();
  });

  st.GroupKeyCount = table.nKeys;
  // Takes the name as the table spells it; the index was found valid at the top, which is why the
  // result is used without a test.
  st.AmountColumn = table.Columns(Variant(table.ColumnIndex(column)))->name;
  for (int k = 1; k <= st.GroupKeyCount; ++k) st.GroupKeyNames[static_cast<size_t>(k)] = table.KeyNames[static_cast<size_t>(k)].ToString();

  RunControl ctl;
  try {
    if (st.GroupKeyCount == 0) {
      WholeColumnRun(st, ctl, table);
    } else {
      bool noGroups = false;
      if (!SubsetRun(st, ctl, table, minimumSubsetCount, noGroups) && noGroups) {
        // The output writes to this sheet, so it is closed before the sheet is removed. The user
        // gets a plain message, and the last error is not set here.
        CloseOutput();
        outputOpen = false;
        book->RemoveSheet(st.ReportSheet.get());
        st.ReportSheet.reset();
        ShowMessage(table.TableName + GetMessageText(883, QStringLiteral(" does not contain any groups with ")) +
                    QString::number(minimumSubsetCount, 'g', 17) +
                    GetMessageText(884, QStringLiteral(" or more rows.")));
        return false;
      }
    }
  } catch (const std::exception& e) {
    // A section that could not be written (the output refused a cell): the run ends here.
    Fail(ctl, QStringLiteral("The digital analysis stopped"), QString::fromUtf8(e.what()));
  }

  // Reached after a failure or a cancel as well: what was written up to then is kept and formatted
  // like a full report.
  ShowBenfordStatus(st, GetMessageText(886, QStringLiteral("Formatting")), 100);
  book->Activate(st.ReportSheet.get());
  st.ReportSheet->selRow = 1;
  st.ReportSheet->selCol = 1;
  CloseOutput();
  outputOpen = false;
  excel.AddComment(st.ReportSheet, QStringLiteral("A1"),
                   QStringLiteral("Tallomir") + GetMessageText(887, QStringLiteral(" Digital Analysis")) +
                       QStringLiteral("\n//\n"));
  // Widths follow the contents but stop at 60, so one long text cannot push the other columns out
  // of view.
  for (int c = 2; c <= 6; ++c)
    if (auto w = st.ReportSheet->FittedWidth(c)) st.ReportSheet->SetColumnWidth(c, std::min(*w, 60.0));
  if (bTestSet) {
    excel.AttachSheet(st.ReportSheet);
    const auto running = RunningTestSet();
    excel.InsertHeading(7, GetMessageText(888, QStringLiteral("Digital Analysis")), QString(),
                        running ? running->SetDescription : QString());
  }
  // Only a failure gives false here. A cancel does not set ctl.failed, so a cancelled run returns
  // true with its partial sheet.
  if (ctl.failed) {
    LastErrorText = ctl.failure;
    LastErrorNumber = 108653;
    ShowMessage(ctl.failure, vbCritical);
    return false;
  }
  return true;
}

bool RunDigitalAnalysis(const QString& TableName, const QString& ColumnName, const std::vector<Variant>& KeyFieldList,
                        const std::vector<Variant>& DigitalTestArray, const std::vector<Variant>& SubsetTestArray,
                        const Variant& MinimumSubsetCount, const std::shared_ptr<ado::Connection>& conn) {
  const bool bTestSet = InTestSetMode();
  clsADOTable table;
  // Tested before Excel is started and the status shown, so there is nothing to undo on this
  // return.
  if (!table.Init(conn, nullptr, TableName)) return false;
  table.SetKeysFromArray(KeyFieldList);
  clsExcel& excel = SharedExcel();
  if (!excel.Start(true, false)) {
    ShowMessage(GetMessageText(521, QStringLiteral("Unable to start Excel")), vbCritical);
    return false;
  }
  // Turned back on near the end; a return added between the two would have to do the same and also
  // finish the status display.
  excel.ScreenUpdating(false);
  if (bTestSet) {
    RelayTestSetStatus(std::nullopt, GetMessageText(853, QStringLiteral("Processing...")), -1);
    RelayTestSetProgress(-1);
  } else {
    ShowStatus(GetMessageText(522, QStringLiteral("Digital analysis in progress. Analyzing ")) + TableName +
               QLatin1Char('.') + ColumnName);
  }
  double minimum = 0;
  // A minimum that is no number becomes 0, which lets every group through.
  if (!AmountOf(MinimumSubsetCount, minimum)) minimum = 0;
  const bool result = BenfordReport(table, excel, ColumnName, TestSelections(DigitalTestArray),
                                    TestSelections(SubsetTestArray), minimum, bTestSet);
  if (bTestSet) {
    RelayTestSetStatus(std::nullopt, GetMessageText(852, QStringLiteral("Complete.")), -1);
    RelayTestSetProgress(100);
  } else {
    HideStatus(QString(), false);
  }
  excel.ScreenUpdating(true);
  // Outside a test set the workbook is shown (saved and opened); a test set keeps it attached.
  if (!bTestSet) excel.Disconnect(true);
  return result;
}

QStringList DigitalAnalysisScriptLines(const QString& table, const QString& column, const QStringList& keys,
                                       const std::array<int, 6>& digitalTests, const std::array<int, 6>& subsetTests,
                                       const QString& minimumText) {
  const QString tab = QStringLiteral("\t");
  const QChar q = QLatin1Char('"');
  // The array opens with an empty element 0, so the keys stand from position 1 as in the table
  // object: the key Region gives Array("","Region").
  QString keyArray = QStringLiteral("Array(\"\"");
  for (const QString& k : keys) keyArray += QLatin1Char(',') + q + k + q;
  keyArray += QLatin1Char(')');
  auto flags = [](const std::array<int, 6>& a) {
    QStringList parts;
    for (const int v : a) parts << QString::number(v);
    return QStringLiteral("Array(") + parts.join(QLatin1Char(',')) + QLatin1Char(')');
  };
  // One call spread over several lines, each carried on by the closing underscore. The minimum is
  // inserted as given, without quotes, so it must already read as a value in the script; a false
  // result ends the script.
  return {QStringLiteral("If Not tlm.DigitalAnalysis(") + q + table + q + QStringLiteral(", _"),
          tab + q + column + q + QStringLiteral(", _"),
          tab + keyArray + QStringLiteral(", _"),
          tab + flags(digitalTests) + QStringLiteral(", _"),
          tab + flags(subsetTests) + QStringLiteral(", _"),
          tab + minimumText + QStringLiteral(") Then"),
          tab + QStringLiteral("EndScript"),
          QStringLiteral("End If")};
}

}  // namespace tl
