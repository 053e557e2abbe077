#pragma once
// Kill tests of writers on a working database: the writer runs in a forked child on its own
// connection and the child kills itself (SIGKILL) from inside SQLite at a chosen moment, the n-th
// row written (update hook) or the n-th commit (commit hook, before the commit lands), so that
// every moment of a run can be reached without timing. The parent compares every table of the
// file byte for byte (schema and rows in rowid order, each value's bytes with its type) with the
// tables before the run and after a whole run.
//
// Header-only: include it in one test file per binary that links the data library and SQLite.

#include "data/access/DataAccess.h"
#include "data/ado/SqliteProvider.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <unistd.h>
#include <sys/wait.h>

namespace tltest::killchild {

struct Moment {
  long long row = 0;     // kill at this row written (0: not by rows)
  long long commit = 0;  // kill at this commit (0: not by commits)
};

struct Counts {
  long long rows = 0;
  long long commits = 0;
};

struct HookState {
  Moment at;
  Counts seen;
};

inline void KillHere() {
  std::raise(SIGKILL);
}

inline void RowWritten(void* p, int, const char*, const char*, sqlite3_int64) {
  auto* s = static_cast<HookState*>(p);
  if (++s->seen.rows == s->at.row) KillHere();
}

inline int Committing(void* p) {
  auto* s = static_cast<HookState*>(p);
  if (++s->seen.commits == s->at.commit) KillHere();
  return 0;
}

// Runs work(conn) in a child on the database file at path, killed at the moment given (a moment
// of zeros: the whole run). Answers what the child counted when it ran to its end (rows -1 when
// it was killed or failed).
inline Counts RunChild(const QString& path, Moment at,
                       const std::function<bool(const std::shared_ptr<tl::ado::Connection>&)>& work) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, -1};
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(path);
    Counts result{-1, -1};
    if (conn) {
      sqlite3* db = tl::ado::SqliteHandle(*conn);
      static HookState state;
      state.at = at;
      sqlite3_update_hook(db, &RowWritten, &state);
      sqlite3_commit_hook(db, &Committing, &state);
      const bool ok = work(conn);
      if (ok) result = state.seen;
      tl::svCloseDB(conn);
    }
    (void)!write(fds[1], &result, sizeof result);
    _exit(0);
  }
  close(fds[1]);
  Counts result{-1, -1};
  if (child > 0) {
    if (read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result = {-1, -1};
    int status = 0;
    waitpid(child, &status, 0);
  }
  close(fds[0]);
  return result;
}

// One table of the file as the kill tests compare it: its CREATE text, then every row in rowid
// order, each value as its storage class and its bytes (integers and reals as their 8 bytes, so
// no value is rounded). Two dumps are equal when those bytes are equal.
struct TableDump {
  QByteArray bytes;
  long long rows = 0;
  bool operator==(const TableDump& o) const { return rows == o.rows && bytes == o.bytes; }
  bool operator!=(const TableDump& o) const { return !(*this == o); }
};
inline void PrintTo(const TableDump& t, std::ostream* os) {
  *os << t.rows << " rows in " << t.bytes.size() << " bytes, "
      << QCryptographicHash::hash(t.bytes, QCryptographicHash::Sha1).toHex().constData() << ": "
      << t.bytes.left(t.bytes.indexOf('\n')).constData();
}
using Tables = std::map<QString, TableDump>;

// Every table of the file but SQLite's own. The rows go into one byte buffer per table: a dump
// runs after every kill, and a string made per value cost the parent more than the runs did.
inline Tables DumpTables(const QString& path) {
  Tables out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return out;
  }
  std::map<QString, QByteArray> schema;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", -1, &st,
                     nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    schema[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))] =
        QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  for (const auto& [name, sql] : schema) {
    TableDump& dump = out[name];
    QByteArray& bytes = dump.bytes;
    bytes = sql + '\n';
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QByteArray q = (QStringLiteral("SELECT * FROM \"") + quoted + QStringLiteral("\" ORDER BY rowid")).toUtf8();
    if (sqlite3_prepare_v2(db, q.constData(), -1, &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      st = nullptr;
      const QByteArray plain = (QStringLiteral("SELECT * FROM \"") + quoted + QLatin1Char('"')).toUtf8();
      sqlite3_prepare_v2(db, plain.constData(), -1, &st, nullptr);
    }
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const int type = sqlite3_column_type(st, c);
        bytes += char('0' + type);
        if (type == SQLITE_INTEGER) {
          const sqlite3_int64 v = sqlite3_column_int64(st, c);
          bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        } else if (type == SQLITE_FLOAT) {
          const double v = sqlite3_column_double(st, c);
          bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        } else if (type != SQLITE_NULL) {
          // Texts and blobs: their length first, so that no two rows run into each other.
          const void* v = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(st, c)) : sqlite3_column_blob(st, c);
          const int n = sqlite3_column_bytes(st, c);
          bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
          if (n > 0) bytes.append(static_cast<const char*>(v), n);
        }
      }
      ++dump.rows;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

inline bool IsWorkTable(const QString& name) { return name.startsWith(QStringLiteral("svTempT"), Qt::CaseInsensitive); }

// The tables after a kill against those before the run and after a whole one: every table that
// is no work table is either as it was or as the whole run left it, and none is missing that
// the whole run keeps. `when` names the moment in failures.
inline void ExpectAsBeforeOrWhole(const Tables& before, const Tables& whole, const Tables& now, const std::string& when) {
  for (const auto& [name, text] : now) {
    if (IsWorkTable(name)) continue;
    const auto b = before.find(name);
    const auto w = whole.find(name);
    const bool asBefore = b != before.end() && b->second == text;
    const bool asWhole = w != whole.end() && w->second == text;
    EXPECT_TRUE(asBefore || asWhole) << when << ": table " << name.toStdString() << " is neither as it was nor whole ("
                                     << text.rows << " rows)";
  }
  for (const auto& [name, text] : before) {
    if (IsWorkTable(name) || now.count(name)) continue;
    EXPECT_TRUE(!whole.count(name)) << when << ": table " << name.toStdString() << " was lost";
  }
}

// Copies the file (and no journal: the copy is made while nothing writes it).
inline bool CopyDatabase(const QString& from, const QString& to) {
  QFile::remove(to);
  QFile::remove(to + QStringLiteral("-journal"));
  QFile::remove(to + QStringLiteral("-wal"));
  QFile::remove(to + QStringLiteral("-shm"));
  return QFile::copy(from, to);
}

// The moments a kill test visits for a whole run of these counts: every commit of a run of up to
// 16, else the first two, the last two and four spread between them; and rows at about 2%, 25%,
// 50%, 75% and 98% of those written.
inline std::vector<Moment> Moments(const Counts& whole) {
  std::vector<Moment> out;
  std::vector<long long> commits;
  for (long long c : {1LL, 2LL, whole.commits - 1, whole.commits}) commits.push_back(c);
  for (int k = 1; k <= 4; ++k) commits.push_back(whole.commits * k / 5);
  for (long long c = 3; whole.commits <= 16 && c < whole.commits - 1; ++c) commits.push_back(c);
  std::sort(commits.begin(), commits.end());
  commits.erase(std::unique(commits.begin(), commits.end()), commits.end());
  for (const long long c : commits)
    if (c >= 1) out.push_back({0, c});
  for (const double f : {0.02, 0.25, 0.5, 0.75, 0.98})
    if (const long long r = static_cast<long long>(static_cast<double>(whole.rows) * f); r >= 1) out.push_back({r, 0});
  return out;
}

// The whole kill test of one writer on a prepared database file `base`: a whole run gives the
// tables it leaves, then a run killed at each moment on a fresh copy must leave every table as
// it was or whole. Answers the number of runs that were killed before their end.
inline int KillAtEveryMoment(const QString& base, const std::function<bool(const std::shared_ptr<tl::ado::Connection>&)>& work) {
  const QString path = base + QStringLiteral(".run");
  const Tables before = DumpTables(base);
  EXPECT_TRUE(CopyDatabase(base, path));
  const Counts counts = RunChild(path, {}, work);
  EXPECT_GE(counts.rows, 0) << "the whole run failed";
  if (counts.rows < 0) return 0;
  const Tables whole = DumpTables(path);
  EXPECT_NE(whole, before) << "the whole run changed nothing";
  int killed = 0;
  for (const Moment& m : Moments(counts)) {
    EXPECT_TRUE(CopyDatabase(base, path));
    const Counts c = RunChild(path, m, work);
    if (c.rows < 0) ++killed;
    const std::string when = "killed at " + (m.row ? "row " + std::to_string(m.row) : "commit " + std::to_string(m.commit));
    // The program's opening: the journal rolled back, then the file is checked.
    std::shared_ptr<tl::ado::Connection> conn = tl::svOpenDB(path);
    EXPECT_TRUE(conn) << when;
    if (conn) tl::svCloseDB(conn);
    ExpectAsBeforeOrWhole(before, whole, DumpTables(path), when);
  }
  QFile::remove(path);
  return killed;
}

}  // namespace tltest::killchild
