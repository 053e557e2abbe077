// The table object's fuzzy matching: rows whose key texts are nearly, but not exactly, equal,
// reported as pairs in an in-memory recordset ranked by their edit distance.
#include "data/table/clsADOTable.h"

#include "data/ado/AdoTypes.h"
#include "data/access/DataAccess.h"
#include "data/table/FuzzyMatch.h"
#include "data/ado/MemoryRecordset.h"
#include "data/table/TableOps.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/PersonText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <limits>
#include <optional>

namespace tl {

namespace {

void ProcessPendingEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

int Percent(long long i, long long n) {
  return n > 0 ? static_cast<int>(RoundHalfEven(static_cast<double>(i) / static_cast<double>(n) * 100.0)) : 0;
}

// A field named (uniquely within result) after name, with the type and size of model.
ado::FieldInfo FieldLike(const std::shared_ptr<ado::MemoryRecordset>& result, const QString& name,
                         const ado::FieldInfo& model) {
  return svFieldLike(svUniqueFieldName(result, name), model);
}

ado::FieldInfo RankField(const std::shared_ptr<ado::MemoryRecordset>& result) {
  ado::FieldInfo f;
  f.name = svUniqueFieldName(result, QStringLiteral("MatchRank"));
  f.type = adInteger;
  f.definedSize = 4;
  f.precision = 10;
  return f;
}

void DropResult(std::shared_ptr<ado::MemoryRecordset>& result) {
  (void)result->Close();
  result.reset();
}

void AddPair(const std::shared_ptr<ado::MemoryRecordset>& result, const std::vector<Variant>& values) {
  (void)result->AddNew();
  for (size_t f = 0; f < values.size(); ++f) (void)result->SetValue(static_cast<int>(f), values[f]);
  (void)result->Update();
}

QString MatchedLine(long long row, long long n, long long matched) {
  return ProcessingRowText(row, n) + QStringLiteral(". ") +
         PersonNumber(matched, 0) + RowsAfterCount(matched, GetMessageText(1030, QStringLiteral(" rows matched")));
}

}  // namespace

std::shared_ptr<ado::Recordset> clsADOTable::FuzzyColumnMatchEX(const Variant& colNames, const Variant& SensyLow,
                                                                const Variant& SensyHigh, const Variant& MaxMatches,
                                                                const Variant& Where) {
  (void)colNames;  // callers set the keys from the same list before the call
  const QString title = GetMessageText(1029, QStringLiteral("Performing Fuzzy Column Match"));
  if (bTestSetRunning) {
    RelayTestSetStatus(std::nullopt, title, -1);
    RelayTestSetProgress(-1);
  } else {
    ShowStatus(title, std::nullopt, Variant(), 0);
  }

  QString sql = QStringLiteral("Select ") + KeyFieldList() + QStringLiteral(" From ") + Bracketed(TableName);
  const QString where = Where.ToString();
  if (!where.isEmpty()) sql += QStringLiteral(" Where ") + where;
  std::shared_ptr<ado::Recordset> source = svOpenRs(oConn, sql, QStringLiteral("ReadOnly"));
  if (!source || source->FieldCount() == 0) {
    // The caller reports this failure from the last error svOpenRs left; the status window
    // shown above would otherwise stay up with nobody left to hide it.
    if (source) svCloseRS(source);
    HideStatus(QString(), false);
    return nullptr;
  }

  auto result = std::make_shared<ado::MemoryRecordset>();
  const ado::FieldInfo firstKey = source->Field(0);
  (void)result->AppendField(RankField(result));
  for (const char* name : {"Group1", "Row1", "Group2", "Row2"})
    (void)result->AppendField(FieldLike(result, QString::fromLatin1(name), firstKey));
  (void)result->Open();
  (void)result->SetSort(result->Field(0).name);

  // The keys are read in one forward pass: the count is taken only where it costs no pass of
  // its own (-1 otherwise, and the rows read decide).
  const long long counted = source->CheapRecordCount();

  const QString datPath = JoinPath(TempFolder, QStringLiteral("svTempTFuzzy.dat"));
  const QString idxPath = JoinPath(TempFolder, QStringLiteral("svTempTFuzzy.idx"));
  DeleteFile(datPath);
  DeleteFile(idxPath);
  QFile dat(datPath);
  if (!dat.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    ShowMessage(QStringLiteral("Error creating ") + datPath, vbCritical);
    svCloseRS(source);
    DropResult(result);
    return nullptr;
  }
  QFile idx(idxPath);
  if (!idx.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    ShowMessage(GetMessageText(1008, QStringLiteral("Error creating ")) + idxPath, vbCritical);
    dat.close();
    svCloseRS(source);
    DropResult(result);
    return nullptr;
  }

  // groups[i]: row i's key values as read (position 0 unused). An unknown count (-1 from a
  // cursor that cannot tell) is replaced by the rows actually read.
  std::vector<QString> groups(1);
  if (counted > 0) groups.reserve(static_cast<size_t>(std::min<long long>(counted, 50'000'000)) + 1);
  const QString creating = GetMessageText(1035, QStringLiteral("Creating Work Tables..."));
  if (bTestSetRunning) RelayTestSetStatus(std::nullopt, creating, -1);
  else SetStatus(std::nullopt, creating);
  ProcessPendingEvents();

  int64_t offset = 0;
  bool writeFailed = false;
  QString failedPath;
  bool keysCancelled = false;
  for (long long i = 1; !source->IsEOF() && !(keysCancelled = StatusCancelled()); ++i) {
    if (i % 1000 == 0) {
      if (bTestSetRunning) {
        RelayTestSetProgress(-1);
      } else {
        SetStatus(std::nullopt, ProcessingRowText(i, counted),
                  Variant(), Percent(i, counted));
      }
      ProcessPendingEvents();
    }
    const QString values = KeyFieldValueList(source, QStringLiteral(","));
    const QByteArray keyText = NormalizeKey(values).toLatin1();  // A-Z and 0-9 only: one byte each
    if (offset + keyText.size() + 1 > std::numeric_limits<int32_t>::max()) {
      // The index holds 32-bit offsets; a key file this large cannot be described by it.
      writeFailed = true;
      failedPath = datPath;
      break;
    }
    uchar entry[8];
    qToLittleEndian<qint32>(static_cast<qint32>(offset), entry);
    qToLittleEndian<qint32>(static_cast<qint32>(keyText.size()), entry + 4);
    if (dat.write(keyText.constData(), keyText.size() + 1) != keyText.size() + 1) {  // with its zero byte
      writeFailed = true;
      failedPath = datPath;
      break;
    }
    if (idx.write(reinterpret_cast<const char*>(entry), 8) != 8) {
      writeFailed = true;
      failedPath = idxPath;
      break;
    }
    offset += keyText.size() + 1;
    groups.push_back(values);
    if (source->MoveNext()) break;  // a source that cannot move on has no further rows to give
  }
  if (!writeFailed && !dat.flush()) {
    writeFailed = true;
    failedPath = datPath;
  }
  if (!writeFailed && !idx.flush()) {
    writeFailed = true;
    failedPath = idxPath;
  }
  dat.close();
  idx.close();
  if (writeFailed) {
    // A half-written key file would match rows against keys that are not theirs.
    ShowMessage(GetMessageText(1008, QStringLiteral("Error creating ")) + failedPath, vbCritical);
    svCloseRS(source);
    DropResult(result);
    return nullptr;
  }

  const long long read = static_cast<long long>(groups.size()) - 1;
  const int32_t n = static_cast<int32_t>(std::min<long long>(counted >= 0 ? counted : read, std::numeric_limits<int32_t>::max()));
  // Indexing the keys takes seconds on millions of rows: the window is served and Cancel read
  // as it goes, with its progress on the bar (a test-set run's displays keep showing the work
  // as busy). A Cancel while the keys were read stops it at its start, and is told as a Cancel.
  bool cancelled = keysCancelled;
  QElapsedTimer sinceIndexEvents;
  int shown = -1;
  auto indexing = [&](int percent) {
    if (percent != shown && !bTestSetRunning) {
      shown = percent;
      SetStatus(std::nullopt, creating, Variant(), percent);
    }
    if (!sinceIndexEvents.isValid() || sinceIndexEvents.elapsed() >= 100) {
      sinceIndexEvents.start();
      ProcessPendingEvents();
    }
    if (StatusCancelled()) cancelled = true;
    return !cancelled;
  };
  qxFuzzyColumMatchInit(datPath, FileLength(datPath), idxPath, FileLength(idxPath), n, SensyLow.ToLong(),
                        SensyHigh.ToLong(), indexing);

  const double maxMatches = MaxMatches.ToDouble();
  // One row's search compares it with every row of a similar length (seconds on a large table,
  // a thousand rows minutes): the window is served and Cancel read every 100 ms, also inside it.
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  int32_t row = 0;
  auto serveWindow = [&]() {
    if (cancelled) return false;
    if (sinceEvents.elapsed() < 100) return true;
    sinceEvents.restart();
    const int percent = Percent(row, n);
    if (bTestSetRunning) RelayTestSetProgress(percent);
    else SetStatus(std::nullopt, MatchedLine(row, n, result->RecordCount()), Variant(), percent);
    ProcessPendingEvents();
    if (StatusCancelled()) cancelled = true;
    return !cancelled;
  };
  for (int32_t i = 1; i <= n && !cancelled; ++i) {
    row = i;
    if (!serveWindow()) break;
    const size_t gi = static_cast<size_t>(i);
    if (gi < groups.size() && !groups[gi].isEmpty()) {
      long long count = 0;
      int32_t score = 0;
      int32_t m = count < maxMatches ? qxNextFuzzyColumMatch(i, 1, score, serveWindow) : 0;
      while (m > 0 && count < maxMatches) {
        const size_t gm = static_cast<size_t>(m);
        AddPair(result, {Variant(score), Variant(groups[gi]), Variant(i),
                         Variant(gm < groups.size() ? groups[gm] : QString()), Variant(m)});
        if (StatusCancelled()) {
          cancelled = true;
          break;
        }
        // The library is not asked past the last match that will be reported.
        if (++count >= maxMatches) break;
        m = qxNextFuzzyColumMatch(i, m + 1, score, serveWindow);
      }
    }
    if (!cancelled && StatusCancelled()) cancelled = true;
  }
  qxFuzzyColumMatchFinit();
  svCloseRS(source);

  LastErrorNumber = 0;
  if (cancelled) {
    HideStatus(QString(), false);
    // The caller decides whether the pairs found so far are kept.
    LastErrorNumber = ado::err::kCancelled;
    LastErrorText = QStringLiteral("FuzzyColumnMatchEX: Operation Cancelled");
  } else if (bTestSetRunning) {
    RelayTestSetStatus(std::nullopt, GetMessageText(852, QStringLiteral("Complete.")), -1);
    RelayTestSetProgress(100);
  } else {
    HideStatus(QString(), false);
  }
  return result;
}

std::shared_ptr<ado::Recordset> clsADOTable::FuzzyColumnMatch(const QString& colName, const Variant& Sensy,
                                                              bool bTestSet) {
  if (bTestSet) {
    RelayTestSetStatus(std::nullopt, GetMessageText(853, QStringLiteral("Processing...")), -1);
    RelayTestSetProgress(-1);
  } else {
    ShowStatus(GetMessageText(1029, QStringLiteral("Performing Fuzzy Column Match")), std::nullopt, Variant(), 0);
  }

  std::shared_ptr<ado::Recordset> source = svOpenRs(
      oConn, QStringLiteral("Select ") + Bracketed(colName) + QStringLiteral(" From ") + Bracketed(TableName),
      QStringLiteral("ReadOnly"));
  if (!source || source->FieldCount() == 0) {
    if (source) svCloseRS(source);
    HideStatus(QString(), false);
    return nullptr;
  }

  auto result = std::make_shared<ado::MemoryRecordset>();
  const ado::FieldInfo column = source->Field(0);
  (void)result->AppendField(RankField(result));
  (void)result->AppendField(FieldLike(result, column.name, column));
  (void)result->AppendField(FieldLike(result, column.name, column));
  (void)result->Open();
  (void)result->SetSort(result->Field(0).name);

  // The keys are read in one forward pass: the count is taken only where it costs no pass of
  // its own (-1 otherwise, and the rows read decide).
  const long long counted = source->CheapRecordCount();

  // keys[g]: the key text of row g; none for a Null value (or a row not read after a cancel).
  std::vector<std::optional<QByteArray>> keys(1);
  Variant value;
  while (!source->IsEOF() && !StatusCancelled()) {
    if (source->GetValue(0, value) || value.IsNull()) keys.emplace_back(std::nullopt);
    else keys.emplace_back(NormalizeKey(value).toLatin1());
    if (source->MoveNext()) break;
  }
  svCloseRS(source);
  const long long n = counted >= 0 ? counted : static_cast<long long>(keys.size()) - 1;
  keys.resize(static_cast<size_t>(std::max<long long>(n, 0)) + 1);

  const double sensy = Sensy.ToDouble();
  bool cancelled = false;
  for (long long j = 1; j <= n; ++j) {
    const int percent = Percent(j, n);
    if (bTestSet) RelayTestSetProgress(percent);
    else SetStatus(std::nullopt, MatchedLine(j, n, result->RecordCount()), Variant(), percent);
    ProcessPendingEvents();
    std::optional<QByteArray>& first = keys[static_cast<size_t>(j)];
    if (first) {
      for (long long k = 1; k <= n; ++k) {
        const std::optional<QByteArray>& second = keys[static_cast<size_t>(k)];
        if (k == j || !second) continue;
        const int16_t score = qxTest(*first, *second);
        if (score > 0 && score <= sensy)
          AddPair(result, {Variant(static_cast<int>(score)), Variant(QString::fromLatin1(*first)),
                           Variant(QString::fromLatin1(*second))});
      }
    }
    if (StatusCancelled()) {
      cancelled = true;
      break;
    }
  }

  QString summary;
  if (cancelled) {
    summary = GetMessageText(1031, QStringLiteral("Fuzzy Column Match Cancelled"));
  } else if (bTestSet) {
    RelayTestSetStatus(std::nullopt, GetMessageText(852, QStringLiteral("Complete.")), -1);
    RelayTestSetProgress(100);
    return result;
  } else {
    summary = GetMessageText(1034, QStringLiteral("Fuzzy Column Match Complete"));
  }
  HideStatus(summary + QStringLiteral("\n\n") + GetMessageText(1032, QStringLiteral("Processed ")) + PersonNumber(n, 0) +
                 RowsAfterCount(n, GetMessageText(1033, QStringLiteral(" rows. "))) + PersonNumber(result->RecordCount(), 0) +
                 RowsAfterCount(result->RecordCount(), GetMessageText(1030, QStringLiteral(" rows matched"))),
             ScriptRunDepth == 0);
  return result;
}

}  // namespace tl
