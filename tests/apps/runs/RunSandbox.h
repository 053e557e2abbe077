#pragma once
// The program run as a scheduler or a person runs it, in a sandbox of its own (home, documents,
// settings with its trace log on, temporary folder, machine settings), the way the run tests
// start it, wait on it and read what it left: its trace log, the files of its folders (hidden
// ones too), a database's values read beside it, the audit rows of its results. A test of a
// moment holds the program at a step with the program's test pause point (shared/TestPause.h):
// PauseAt before Start, WaitForPause, then the click, close or signal (SignalWhileHeld), then GoOn.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "support/UnloadedClock.h"

namespace runs {

// The first value a statement gives on the SQLite database (opened read-only beside the
// program, waiting up to 5 s on its lock); empty when there is none or on an error.
inline QString SqlValue(const QString& db, const QString& sql) {
  sqlite3* h = nullptr;
  QString value;
  if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(h, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return value;
}

// Mounts a small file system (tmpfs with the options given) on folder in a mount namespace of
// the calling process's own; false when the system does not allow it. Only calls the system:
// safe in a child between fork and exec.
inline bool MountSmallFolder(const char* folder, const char* options, bool readOnly) {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", folder, "tmpfs", readOnly ? MS_RDONLY : 0, options) == 0;
}

// Whether this machine lets a child make a mount namespace of its own with a small file system
// on folder (root, or a container that allows it).
inline bool PrivateMountsWork(const QString& folder) {
  const QByteArray where = QFile::encodeName(folder);
  const pid_t child = fork();
  if (child == 0) _exit(MountSmallFolder(where.constData(), "size=64k", false) ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs arguments (the program first) with env in the folder workingFolder, a small file system
// (MountSmallFolder) of its own mounted on mountOn, to its end; what it wrote on both streams is
// added to output. Its exit status, or -1 when a signal ended it or it could not start.
inline int RunWithSmallFolder(const std::vector<QByteArray>& arguments, const QProcessEnvironment& env,
                              const QString& workingFolder, const QString& mountOn, const char* options, bool readOnly,
                              QString& output) {
  std::vector<QByteArray> argStore = arguments;
  std::vector<QByteArray> envStore;
  for (const QString& e : env.toStringList()) envStore.push_back(e.toLocal8Bit());
  std::vector<char*> argv, envp;
  for (QByteArray& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (QByteArray& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  const QByteArray where = QFile::encodeName(mountOn);
  const QByteArray folder = QFile::encodeName(workingFolder);
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    if (::chdir(folder.constData()) != 0 || !MountSmallFolder(where.constData(), options, readOnly)) _exit(120);
    ::execve(argv[0], argv.data(), envp.data());
    _exit(121);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    return -1;
  }
  QByteArray out;
  char block[4096];
  for (ssize_t got; (got = ::read(fds[0], block, sizeof block)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    out.append(block, static_cast<qsizetype>(got));
  }
  ::close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  output += QString::fromLocal8Bit(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file of a folder, hidden ones too, sorted; with subfolders, by its path from the folder.
inline QStringList AllFilesIn(const QString& folder, bool subfolders = false) {
  QStringList names;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                  subfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) names << QDir(folder).relativeFilePath(it.next());
  names.sort();
  return names;
}

// The audit rows of a table on the SQLite database: "0" when the trail is not there yet. A result
// table kept with its audit row has exactly "1".
inline QString AuditRowsOf(const QString& db, const QString& table) {
  if (SqlValue(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'TallomirAuditTrail'")) != QLatin1String("1"))
    return QStringLiteral("0");
  return SqlValue(db, QStringLiteral("SELECT COUNT(*) FROM TallomirAuditTrail WHERE TableName = '%1'").arg(table));
}

// Whether the SQLite database has the table.
inline bool HasTable(const QString& db, const QString& table) {
  return SqlValue(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '%1'").arg(table)) ==
         QLatin1String("1");
}

// What a stop left of a result table on the SQLite database: "made" when the table is there with
// its rows and exactly one audit row, "none" when neither the table nor an audit row of it is;
// anything else is said in words.
inline QString ResultState(const QString& db, const QString& table, long long rows) {
  const QString audit = AuditRowsOf(db, table);
  if (!HasTable(db, table)) return audit == QLatin1String("0") ? QStringLiteral("none") : QStringLiteral("an audit row without its table");
  const QString count = SqlValue(db, QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table));
  if (count != QString::number(rows)) return QStringLiteral("the table with %1 rows, not %2").arg(count).arg(rows);
  return audit == QLatin1String("1") ? QStringLiteral("made") : QStringLiteral("the table with %1 audit rows").arg(audit);
}

// How long the program takes to do something, as an idle machine would have seen it: the time
// the program's main thread (where its statements run and its windows and database close) and
// this thread sat ready to run while other programs had the processors is left out (Linux's
// scheduler statistics, as tltest::UnloadedClock does for this thread); every wait of the program
// itself still counts. The program's figures go with its process: Sample() reads them while it
// runs (ProgramSandbox::Finish does until the end).
class ProgramClock {
 public:
  explicit ProgramClock(qint64 pid) : pid_(pid) {}
  void start() {
    own_.start();
    programWaitedAtStart_ = programWaited_ = std::max<qint64>(WaitedNs(), 0);
  }
  void Sample() {
    if (const qint64 waited = WaitedNs(); waited > programWaited_) programWaited_ = waited;
  }
  qint64 elapsed() const { return own_.elapsed() - (programWaited_ - programWaitedAtStart_) / 1000000; }

 private:
  // Nanoseconds the program's main thread has waited for a processor; -1 when unknown.
  qint64 WaitedNs() const {
    QFile f(QStringLiteral("/proc/%1/schedstat").arg(pid_));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : -1;
  }

  qint64 pid_;
  tltest::UnloadedClock own_;
  qint64 programWaitedAtStart_ = 0;
  qint64 programWaited_ = 0;
};

class ProgramSandbox {
 public:
  explicit ProgramSandbox(const QString& hint) : work(tltest::FreshDir(hint)) {
    for (const char* sub : {"home/Documents", "config/Quenterra", "tmp", "machine", "runtime", "out"})
      QDir().mkpath(work + QLatin1Char('/') + QLatin1String(sub));
    QFile::setPermissions(work + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tltest::WriteFile(work + QStringLiteral("/config/Quenterra/Tallomir For Ruvari SQL Edition.ini"),
                      "[settings]\nfirstrun=0\nlogging=1\n");
    env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("CI"));
    env.insert(QStringLiteral("HOME"), work + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), work + QStringLiteral("/home/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), work + QStringLiteral("/home/.cache"));
    env.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), work + QStringLiteral("/home/Documents"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), work + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("TALLOMIR_MACHINE_DIR"), work + QStringLiteral("/machine"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TL_OPEN_WORKBOOKS"), QStringLiteral("0"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox --disable-gpu"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:new_delete_type_mismatch=0"));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(work);
  }
  ~ProgramSandbox() {
    GoOn();
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(10000);
    }
  }
  ProgramSandbox(const ProgramSandbox&) = delete;
  ProgramSandbox& operator=(const ProgramSandbox&) = delete;

  QString DataFolder() const { return work + QStringLiteral("/home/Documents/Tallomir For Ruvari"); }
  QString Out() const { return work + QStringLiteral("/out"); }
  QString TracePath() const { return DataFolder() + QStringLiteral("/TallomirLog.txt"); }
  QString Trace() const { return QString::fromUtf8(tltest::ReadFile(TracePath())); }

  // A macro file of the lines (its tag line first) in the sandbox; its path.
  QString WriteMacro(const QStringList& lines, const QString& name = QStringLiteral("run.tl")) const {
    return tltest::WriteFile(work + QLatin1Char('/') + name,
                             (QStringList{QStringLiteral("' ----- Tallomir Macro")} + lines).join(QStringLiteral("\r\n")).toUtf8() +
                                 "\r\n");
  }

  // Starts the program with the arguments and the sandbox's environment, in the sandbox's folder
  // or the one given.
  void Start(const QStringList& arguments, const QString& folder = QString()) {
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(folder.isEmpty() ? work : folder);
    // The stop signals come to the program as to one a terminal session starts: a test run under
    // nohup (or with them blocked) would hand its own ignored SIGHUP on, which the program keeps
    // ignoring as a run under nohup should, and a test's SIGHUP would be lost.
    program.setChildProcessModifier([] {
      sigset_t stops;
      sigemptyset(&stops);
      for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ::signal(sig, SIG_DFL);
        sigaddset(&stops, sig);
      }
      ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    });
    program.start(tltest::BrivexProgram(), arguments);
    ASSERT_TRUE(program.waitForStarted(30000));
  }

  // The next run stops at the first trace line or pause point whose text contains step, until
  // GoOn (shared/TestPause.h).
  void PauseAt(const QString& step) {
    pauseFile_ = work + QStringLiteral("/paused");
    QFile::remove(pauseFile_);
    env.insert(QStringLiteral("TL_TEST_PAUSE_AT"), step);
    env.insert(QStringLiteral("TL_TEST_PAUSE_FILE"), pauseFile_);
  }
  // Waits until the program stands at the step PauseAt named; false when it ended or did not come
  // there within ms.
  bool WaitForPause(int ms = 600000) {
    return !pauseFile_.isEmpty() && WaitFor([this] { return QFile::exists(pauseFile_); }, ms);
  }
  // Sends a stop signal to the program held at the step and waits until the program took it (the
  // pause point says so in its file); false when it did not within ms. A test that lets the
  // program go on after that knows the stop came during the step.
  bool SignalWhileHeld(int sig, int ms = 60000) {
    Signal(sig);
    return !pauseFile_.isEmpty() && WaitFor([this] { return tltest::ReadFile(pauseFile_).contains("Stop taken"); }, ms);
  }
  // The program held at the step goes on.
  void GoOn() {
    if (!pauseFile_.isEmpty()) QFile::remove(pauseFile_);
  }

  // Waits until done() or the program ends or the time is up; whether done() holds.
  bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() > ms || program.state() == QProcess::NotRunning) return done();
      QThread::msleep(20);
    }
    return true;
  }
  bool WaitForTrace(const QString& text, int ms = 240000) {
    return WaitFor([&] { return Trace().contains(text); }, ms);
  }

  // The exit status (128 + a signal's number for a stop the program took), or -1 when the program
  // did not end within ms or was ended by a signal's default action (kill -9). A clock given is
  // told how the program's own wait for a processor goes until the end.
  int Finish(int ms, ProgramClock* clock = nullptr) {
    QElapsedTimer t;
    t.start();
    // A run already seen to its end (waitForFinished answers false for it) has ended.
    bool ended = program.state() == QProcess::NotRunning;
    while (!ended && !(ended = program.waitForFinished(20))) {
      if (program.state() == QProcess::NotRunning || t.elapsed() >= ms) break;
      if (clock) clock->Sample();
    }
    output += QString::fromLocal8Bit(program.readAll());
    if (!ended) return -1;
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }
  void Signal(int sig) const { ::kill(static_cast<pid_t>(program.processId()), sig); }

  QString work;
  QProcessEnvironment env;
  QProcess program;
  QString output;

 private:
  QString pauseFile_;
};

}  // namespace runs
