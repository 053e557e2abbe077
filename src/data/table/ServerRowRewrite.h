#pragma once
// Columns of a MariaDB/MySQL table rewritten with values the program computes row by row, without
// finding each row by its values (a table without a key would need a full scan per row, and rows
// alike could not be told apart). The table is copied under a work name with every row numbered
// (an extra indexed column), the numbered values are read back, the new values go into a
// temporary table of (number, values) in batches of many rows per INSERT, and one UPDATE joined
// on the number writes them into the copy; the number column goes and one RENAME TABLE puts the
// copy in the table's place (svSwapInTable). Until then the table is untouched: a failure, a
// Cancel that drops the change, or a kill -9 leaves it as it was (the copy goes with the object,
// or with the next opening's clean-up after a kill).
//
// User-interface thread only.

#include "data/ado/Ado.h"
#include "shared/Variant.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tl {

// Puts the server copy `work` of `table`, filled whole, in the table's place with one RENAME TABLE
// (svSwapInTable); `made` says whether the copy exists and is cleared once it has taken the
// table's place. False, with the last error set (a general one when nothing said why before) and
// discard called to drop the copy, when there is no copy or the swap fails.
bool SwapInServerCopy(const std::shared_ptr<ado::Connection>& conn, const QString& work, const QString& table, bool& made,
                      const std::function<void()>& discard);

// What a row function answers for one row: its values are written (Write), the row keeps what
// it has (Keep), it keeps it and counts as failed (Fail), or the whole change stops (Refuse; the
// row function has set the last-error values).
enum class RowRewrite { Write, Keep, Fail, Refuse };

struct RowRewriteCounts {
  bool cancelled = false;     // Cancel was pressed: rowsDone rows were read
  long long rowsDone = 0;
  long long rowsWritten = 0;  // rows given new values
  long long rowsFailed = 0;
};

class ServerRowRewrite {
 public:
  using RowFunction = std::function<RowRewrite(const Variant& source, std::vector<Variant>& values)>;

  ServerRowRewrite(std::shared_ptr<ado::Connection> conn, QString table);
  ~ServerRowRewrite();
  ServerRowRewrite(const ServerRowRewrite&) = delete;
  ServerRowRewrite& operator=(const ServerRowRewrite&) = delete;

  // Makes the numbered copy with every row. False (the last error set, nothing left) when it
  // cannot, also at once when the server user may not create the temporary table Collect needs.
  bool Make();
  // Whether the last failure is one the last error says in words for a person (the server user
  // lacks the right to create temporary tables): shown without its number.
  bool RefusedWithWords() const { return inWords_; }
  // The copy's name: statements that change its columns (added, retyped) name it.
  const QString& WorkName() const { return work_; }
  long long Rows() const { return rows_; }

  // Reads the column source of every row of the copy and asks rowFunction for the row's values,
  // one for each of holderTypes (the server's type each value is held in until Apply). The
  // status window's Cancel is polled before every row (a Cancel stops the reading; what was read
  // stays for Apply) and "n rows processed" shown every 1000 rows. The statements that keep the
  // rows done after a Cancel (the last rows' write, Apply, Complete) are not stopped by that same
  // Cancel, which stays up for the command's caller to see. False (the last error set)
  // when the copy cannot be read or written, or a row was refused.
  bool Collect(const QString& source, const QStringList& holderTypes, const RowFunction& rowFunction, RowRewriteCounts& counts);
  // Writes the collected values into the copy's columns targets (in holderTypes' order) in one
  // statement. False (the last error set) when the server refuses it.
  bool Apply(const QStringList& targets);
  // Drops the number column and puts the copy in the table's place. False (the last error set,
  // the table as it was, the copy gone) when either step fails.
  bool Complete();

  // A value as a literal of the server's SQL: texts as UTF-8 bytes in hexadecimal (no character
  // needs escaping, whatever the server's SQL mode), numbers with every digit a double holds,
  // dates as 'yyyy-MM-dd hh:mm:ss'.
  static QString Literal(const Variant& value);

 private:
  void Discard();
  bool keepingRowsDone_ = false;  // Collect saw a Cancel: what follows keeps the rows done
  std::shared_ptr<ado::Connection> conn_;
  QString table_;
  QString work_;
  QString holder_;
  QString number_;
  long long rows_ = 0;
  bool made_ = false;
  bool held_ = false;
  bool inWords_ = false;
};

}  // namespace tl
