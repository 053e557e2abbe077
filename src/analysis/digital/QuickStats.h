#pragma once
// Quick statistics of one column of a table tab: of the whole table through a query, or of a
// range of rows read from the grid. Nothing is written to the database. The figures come as
// labelled rows of text, ready for the quick statistics window, which only shows them.
//
// User-interface thread only; the scans show progress in the status window and stop at a cancel.

#include "analysis/digital/clsStats.h"
#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tl {

// One block of the quick statistics window: the heading (table, column, range of rows) and the
// labelled figures.
struct QuickStatsBlock {
  QString table;
  QString column;
  QString range;  // "Rows 1 to 10"
  std::vector<std::pair<QString, QString>> rows;
};

// The figures of s for a column of type letter ("N", "D"; anything else counts as text), with
// s.n as the item count.
std::vector<std::pair<QString, QString>> QuickStatsRows(const clsStats& s, const QString& letter);

// The whole column `column` of `table` on conn. False when the query cannot be opened or returns
// no rows (message shown) or the user cancelled; block is then left alone.
bool QuickStatsOfTable(const std::shared_ptr<ado::Connection>& conn, const QString& table, const QString& column,
                       const QString& letter, QuickStatsBlock& block);

// Rows first..last (inclusive) of a grid, cell(r) giving the text of row r of the column. False
// when the user cancelled.
bool QuickStatsOfRows(const QString& table, const QString& column, const QString& letter, long long first,
                      long long last, const std::function<Variant(long long row)>& cell, QuickStatsBlock& block);

}  // namespace tl
