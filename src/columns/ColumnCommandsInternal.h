#pragma once
// What ColumnCommands.cpp and ColumnConversion.cpp share, internal to this folder: the errors'
// words, the progress of a rewrite of a column's rows and the rows it is shown against, and the
// conversion of a column (Adjust code 12) that the adjustment command runs.

#include "columns/ColumnCommands.h"
#include "data/access/StatementExec.h"
#include "data/ado/Ado.h"
#include "data/ado/StatementPoll.h"
#include "shared/AppGlobals.h"
#include "shared/PersonText.h"
#include "shared/VbFormat.h"
#include "shared/Variant.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>

namespace tl::columndetail {

QString ErrorWithNumber();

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

// The rows a rewrite's progress is shown against. On a working database the table's largest row
// address, one step down its tree where the count reads every page: at least the count (rows
// deleted leave gaps), so the percentage only ever runs short of 100 until the end shows it.
long long ProgressTotal(const std::shared_ptr<ado::Connection>& conn, const QString& table);

bool IsTextColumn(int adoType);

// Code 12: every value converted and the declared type changed by `alter`. On a working database
// the values are converted in the copy the type change's rebuild makes, in its one transaction.
bool ConvertColumn(const std::shared_ptr<ado::Connection>& c, const QString& table, const QString& column, int adoType,
                   const QString& title, const ColumnConversion& to, const QString& parm, const QString& alter,
                   StatusForm* form, AdjustResult& result);

}  // namespace tl::columndetail
