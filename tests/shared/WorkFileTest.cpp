// Files written whole or not at all: the work name beside the target (hidden, no extension of the
// file's), listed for a stop's removal before it is made, its rename into place and the folder
// synced after it, a Cancel's and a stop's removal, the leftovers of a killed run
// removed by the next work file in that folder (this machine's alone), the failures in words, and
// the workbook library's own lines kept off the error stream. The threads of a save (the table of
// work files under stops from other threads and from a signal handler, the error stream kept by
// several threads at once) also run under ThreadSanitizer (scripts/tsan.sh).
#include "shared/WorkFile.h"

#include "shared/LibraryLines.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <xlsxwriter.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QStringList Everything(const QString& folder) {
  QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  names.sort();
  return names;
}

// A process number no process has: a child's, once it has ended and been waited for.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

TEST(WholeOrAbsentFiles, AFileIsWrittenUnderAHiddenWorkNameAndRenamedOnceWhole) {
  const QString folder = tltest::FreshDir(QStringLiteral("workfile"));
  const QString target = folder + QStringLiteral("/Report.csv");
  tltest::WriteFile(target, "old");
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  {
    tl::WorkFile work(target);
    const QString name = QFileInfo(work.Path()).fileName();
    EXPECT_TRUE(name.startsWith(QStringLiteral(".~Report.csv."))) << name.toStdString();
    EXPECT_FALSE(name.endsWith(QStringLiteral(".csv"))) << name.toStdString();
    EXPECT_TRUE(name.contains(QString::number(::getpid()))) << name.toStdString();
    ASSERT_TRUE(work.Open());
    EXPECT_TRUE(QFile::exists(work.Path()));
    ASSERT_TRUE(work.Write(QByteArray("new, ")));
    ASSERT_TRUE(work.Write("whole", 5));
    // Until it is whole the target is as it was.
    EXPECT_EQ(tltest::ReadFile(target), QByteArray("old"));
    ASSERT_TRUE(work.PutInPlace());
  }
  EXPECT_EQ(tltest::ReadFile(target), QByteArray("new, whole"));
  EXPECT_EQ(Everything(folder), QStringList{QStringLiteral("Report.csv")});
  // The file keeps the rights of the one it replaced.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A writer that takes a device (the PDF writer) writes through it the same way.
  {
    tl::WorkFile work(target);
    ASSERT_TRUE(work.Open());
    ASSERT_NE(work.Device(), nullptr);
    EXPECT_EQ(work.Device()->write("through the device"), 18);
    ASSERT_TRUE(work.PutInPlace());
  }
  EXPECT_EQ(tltest::ReadFile(target), QByteArray("through the device"));
  tltest::WriteFile(target, "new, whole");
  QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // Given up (a failure, a Cancel): no work file, the target as it was.
  {
    tl::WorkFile work(target);
    ASSERT_TRUE(work.Open());
    ASSERT_TRUE(work.Write(QByteArray("half")));
  }
  EXPECT_EQ(tltest::ReadFile(target), QByteArray("new, whole"));
  EXPECT_EQ(Everything(folder), QStringList{QStringLiteral("Report.csv")});
}

TEST(WholeOrAbsentFiles, ALibraryWritesTheWorkFileThroughItsDescriptorAndNeverMakesItAgainOnceRemoved) {
  const QString folder = tltest::FreshDir(QStringLiteral("workfilelib"));
  tl::WorkFile work(folder + QStringLiteral("/Book.xlsx"));
  ASSERT_TRUE(work.Open());
  const QByteArray path = work.LibraryPath();
  // A stop removes the work name while the library has yet to open the file.
  tl::RemoveWorkFilesNow();
  EXPECT_TRUE(Everything(folder).isEmpty());
  std::FILE* f = std::fopen(path.constData(), "wb");
  ASSERT_NE(f, nullptr) << path.constData();
  EXPECT_EQ(std::fputs("bytes", f) >= 0, true);
  std::fclose(f);
  EXPECT_TRUE(Everything(folder).isEmpty());
  work.Discard();
  EXPECT_TRUE(Everything(folder).isEmpty());
}

TEST(WholeOrAbsentFiles, AStopRemovesEveryWorkFileInProgress) {
  const QString folder = tltest::FreshDir(QStringLiteral("workfilestop"));
  tl::WorkFile a(folder + QStringLiteral("/a.xlsx"));
  tl::WorkFile b(folder + QStringLiteral("/b.dbf"));
  ASSERT_TRUE(a.Open());
  ASSERT_TRUE(b.Open());
  ASSERT_TRUE(b.Write(QByteArray("rows")));
  EXPECT_EQ(Everything(folder).size(), 2);
  tl::RemoveWorkFilesNow();
  EXPECT_TRUE(Everything(folder).isEmpty());
  // The writers unwind after it without harm.
  EXPECT_FALSE(b.PutInPlace());
  EXPECT_TRUE(Everything(folder).isEmpty());
}

// Each moment of a work file's making, held by the step hook: "listed" (listed for a stop's
// removal) and "made" (the file there). At each, the file may exist only if a stop would remove
// it, and a stop then (what a stop does before it ends the program) leaves nothing in the folder.
struct WorkFileMoment {
  QString step;
  bool exists = false;
  bool listed = false;
  bool leftAfterStop = false;
};
std::vector<WorkFileMoment> g_moments;
QString g_stopAt;  // the step at which the hook stops as a stop would

void NoteWorkFileMoment(const char* step, const QString& workName) {
  WorkFileMoment m;
  m.step = QString::fromLatin1(step);
  m.exists = QFileInfo::exists(workName);
  m.listed = tl::WorkFilesListed().contains(workName);
  if (m.step == g_stopAt) {
    tl::RemoveWorkFilesNow();
    m.leftAfterStop = !Everything(QFileInfo(workName).absolutePath()).isEmpty();
  }
  g_moments.push_back(m);
}

TEST(WholeOrAbsentFiles, EachWorkFileIsListedForAStopsRemovalBeforeItExists) {
  for (const char* stopAt : {"listed", "made"}) {
    SCOPED_TRACE(stopAt);
    const QString folder = tltest::FreshDir(QStringLiteral("workfilemoments"));
    g_moments.clear();
    g_stopAt = QString::fromLatin1(stopAt);
    const tl::WorkFileStepHook previous = tl::SetWorkFileStepHook(NoteWorkFileMoment);
    {
      tl::WorkFile work(folder + QStringLiteral("/Book1.xlsx"));
      EXPECT_TRUE(work.Open());
      (void)work.Write(QByteArray("rows"));
    }
    tl::SetWorkFileStepHook(previous);
    ASSERT_EQ(g_moments.size(), 2u);
    EXPECT_EQ(g_moments[0].step, QStringLiteral("listed"));
    EXPECT_EQ(g_moments[1].step, QStringLiteral("made"));
    // The listing names the file while it does not exist yet; once made, it is still listed.
    EXPECT_TRUE(g_moments[0].listed);
    EXPECT_FALSE(g_moments[0].exists);
    EXPECT_TRUE(g_moments[1].exists);
    for (const WorkFileMoment& m : g_moments) {
      EXPECT_TRUE(!m.exists || m.listed) << m.step.toStdString() << ": the file exists and a stop would not remove it";
      EXPECT_FALSE(m.leftAfterStop) << m.step.toStdString() << ": a stop at this moment left a file";
    }
    EXPECT_TRUE(Everything(folder).isEmpty());
  }
  g_stopAt.clear();
}

// The rename into place is made durable (the folder synced) before the file counts as written:
// the folder's sync comes once, after the rename (the target is the new file then, the work name
// gone) and before PutInPlace answers.
struct FolderSyncSeen {
  QByteArray folder;
  QByteArray target;  // what the target held at the sync
  bool workNameThere = false;
  bool answered = false;  // PutInPlace had already answered
};
std::vector<FolderSyncSeen> g_syncs;
QString g_syncTarget, g_syncWorkName;
bool g_putInPlaceAnswered = false;

void SeeFolderSync(const QByteArray& folder) {
  g_syncs.push_back({folder, tltest::ReadFile(g_syncTarget), QFileInfo::exists(g_syncWorkName), g_putInPlaceAnswered});
}

TEST(WholeOrAbsentFiles, TheFolderIsSyncedAfterTheRenameBeforeTheFileCountsAsWritten) {
  const QString folder = tltest::FreshDir(QStringLiteral("workfilesync"));
  g_syncTarget = folder + QStringLiteral("/Report.csv");
  tltest::WriteFile(g_syncTarget, "old");
  g_syncs.clear();
  g_putInPlaceAnswered = false;
  const tl::FolderSyncCall previous = tl::SetFolderSyncCall(SeeFolderSync);
  {
    tl::WorkFile work(g_syncTarget);
    g_syncWorkName = work.Path();
    ASSERT_TRUE(work.Open());
    ASSERT_TRUE(work.Write(QByteArray("new")));
    EXPECT_TRUE(g_syncs.empty());
    EXPECT_TRUE(work.PutInPlace());
    g_putInPlaceAnswered = true;
  }
  // A work file given up syncs nothing.
  {
    tl::WorkFile work(g_syncTarget);
    ASSERT_TRUE(work.Open());
    ASSERT_TRUE(work.Write(QByteArray("half")));
  }
  tl::SetFolderSyncCall(previous);
  ASSERT_EQ(g_syncs.size(), 1u) << "the folder was not synced once after the rename";
  EXPECT_EQ(g_syncs[0].folder, QFile::encodeName(folder));
  EXPECT_EQ(g_syncs[0].target, QByteArray("new")) << "synced before the rename";
  EXPECT_FALSE(g_syncs[0].workNameThere) << "synced before the rename";
  EXPECT_FALSE(g_syncs[0].answered) << "synced after the file counted as written";
  EXPECT_EQ(tltest::ReadFile(g_syncTarget), QByteArray("new"));
}

// This machine's part of a work name, as a work file made here carries it (".~x.<host>.<pid>-<n>.part").
QString ThisHost() {
  const QString name = QFileInfo(tl::WorkFile(tltest::FreshDir(QStringLiteral("workfilehost")) + QStringLiteral("/x")).Path()).fileName();
  const QStringList parts = name.split(QLatin1Char('.'));
  return parts.size() >= 4 ? parts[parts.size() - 3] : QString();
}

TEST(WholeOrAbsentFiles, TheWorkFilesOfAKilledRunGoWithTheNextWorkFileInTheirFolder) {
  const QString folder = tltest::FreshDir(QStringLiteral("workfilestale"));
  const pid_t gone = GonePid();
  const QString host = ThisHost();
  ASSERT_FALSE(host.isEmpty());
  const QString mine = QStringLiteral(".~Live.xlsx.%1.%2-3.part").arg(host).arg(::getpid());
  const QStringList left = {
      QStringLiteral(".~Big.xlsx.%1.%2-1.part").arg(host).arg(gone),
      QStringLiteral(".~Big.xlsx.%1.%2-2.part.Ab12Cd").arg(host).arg(gone),  // the zip library's own copy of it
  };
  const QStringList kept = {
      mine,                                                            // this process's: in progress
      QStringLiteral(".~Other.csv.%1.1-1.part").arg(host),             // its process still runs
      // Another machine's, in a folder machines share: its process number says nothing here.
      QStringLiteral(".~Big.xlsx.other-host.%1-1.part").arg(gone),
      QStringLiteral(".~Big.xlsx.%1x.%2-1.part").arg(host).arg(gone),  // a machine whose name only starts as this one's
      QStringLiteral("Big.xlsx"),                                      // a user's files
      QStringLiteral(".~Notes.%1.%2-1.txt").arg(host).arg(gone),
      QStringLiteral("report.%1.%2-1.part").arg(host).arg(gone),
  };
  for (const QString& name : left + kept) tltest::WriteFile(folder + QLatin1Char('/') + name, "x");
  tl::WorkFile work(folder + QStringLiteral("/Big.xlsx"));
  QStringList expected = kept;
  expected.sort();
  EXPECT_EQ(Everything(folder), expected);
}

// The work name carries the machine: letters, digits and "-" of its name in lower case, anything
// else "_", never a dot that would end it early.
TEST(WholeOrAbsentFiles, AWorkNameCarriesTheMachinesName) {
  char name[256] = "";
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  QString expected;
  for (const QChar c : QString::fromLatin1(name).left(64).toLower())
    expected += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ? c : QLatin1Char('_');
  EXPECT_EQ(ThisHost(), expected);
  const QString work = QFileInfo(tl::WorkFile(tltest::FreshDir(QStringLiteral("workfilehost")) + QStringLiteral("/Book1.xlsx")).Path()).fileName();
  EXPECT_TRUE(work.startsWith(QStringLiteral(".~Book1.xlsx.") + expected + QStringLiteral(".%1-").arg(::getpid()))) << work.toStdString();
  EXPECT_TRUE(work.endsWith(QStringLiteral(".part"))) << work.toStdString();
}

TEST(WholeOrAbsentFiles, EachFailureIsSaidInWords) {
  const QString folder = tltest::FreshDir(QStringLiteral("workfilewords"));
  const QString path = folder + QStringLiteral("/out.csv");
  struct Case {
    int err;
    QString said;
  } cases[] = {
      {ENOSPC, QStringLiteral("The disk is full: ") + path + QStringLiteral(" could not be written; nothing was changed.")},
      {EDQUOT, QStringLiteral("The disk is full: ") + path + QStringLiteral(" could not be written; nothing was changed.")},
      {EACCES, QStringLiteral("The folder ") + folder + QStringLiteral(" cannot be written (") + tl::SystemErrorText(EACCES) +
                   QStringLiteral("): ") + path + QStringLiteral(" was not written.")},
      {EROFS, QStringLiteral("The folder ") + folder + QStringLiteral(" cannot be written (") + tl::SystemErrorText(EROFS) +
                  QStringLiteral("): ") + path + QStringLiteral(" was not written.")},
      {EIO, QStringLiteral("Unable to write ") + path + QStringLiteral(": ") + tl::SystemErrorText(EIO)},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::FileFailureText(path, c.err), c.said) << c.err;
  EXPECT_EQ(tl::SystemErrorText(ENOSPC), QString::fromLocal8Bit(std::strerror(ENOSPC)));
  const QString missing = folder + QStringLiteral("/no/such");
  EXPECT_EQ(tl::FileFailureText(missing + QStringLiteral("/out.csv"), ENOENT),
            QStringLiteral("The folder ") + missing + QStringLiteral(" does not exist: ") + missing + QStringLiteral("/out.csv was not written."));
  // A work file that cannot be made says why.
  tl::WorkFile work(missing + QStringLiteral("/out.csv"));
  EXPECT_FALSE(work.Open());
  EXPECT_EQ(work.ErrorNumber(), ENOENT);
  EXPECT_TRUE(work.FailureText().contains(QStringLiteral(" does not exist: "))) << work.FailureText().toStdString();
}

// The workbook library writes "[ERROR]..." lines of its own beside the error it returns: they stay
// off the error stream, while the lines others write meanwhile still reach it.
TEST(WholeOrAbsentFiles, TheWorkbookLibrarysOwnLinesStayOffTheErrorStream) {
  const QString folder = tltest::FreshDir(QStringLiteral("workfilequiet"));
  const QString caught = folder + QStringLiteral("/stderr.txt");
  std::fflush(stderr);
  const int original = ::dup(STDERR_FILENO);
  const int file = ::open(QFile::encodeName(caught).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  lxw_error rc = LXW_NO_ERROR;
  {
    const tl::QuietLibraryLines quiet;
    lxw_workbook* wb = workbook_new(QFile::encodeName(folder + QStringLiteral("/no/such/folder/Book.xlsx")).constData());
    ASSERT_NE(wb, nullptr);
    workbook_add_worksheet(wb, "Sheet1");
    rc = workbook_close(wb);
    std::fprintf(stderr, "a line of the program's own\n");
  }
  std::fprintf(stderr, "after\n");
  std::fflush(stderr);
  ::dup2(original, STDERR_FILENO);
  ::close(original);
  EXPECT_NE(rc, LXW_NO_ERROR);
  const QByteArray text = tltest::ReadFile(caught);
  EXPECT_FALSE(text.contains("[ERROR]")) << text.constData();
  EXPECT_TRUE(text.contains("a line of the program's own\n")) << text.constData();
  EXPECT_TRUE(text.contains("after\n")) << text.constData();
}

// Writers that write, put in place or discard their files while another thread stops them
// (RemoveWorkFilesNow, as the watchdog does) and a signal handler on the writers' own threads
// does the same (as a second stop signal and a fatal signal do): every file is whole under its
// name or absent, no work file is left, and the table of work files is whole afterwards (each of
// its slots free again: as many work files as it holds are listed and removed by the next stop).
void RemoveWorkFilesOnSignal(int) {
  const int saved = errno;
  tl::RemoveWorkFilesNow();
  errno = saved;
}

TEST(WholeOrAbsentFiles, StopsFromOtherThreadsAndSignalHandlersLeaveEachFileWholeOrAbsent) {
  const QString folder = tltest::FreshDir(QStringLiteral("workfilestorm"));
  struct sigaction action = {};
  struct sigaction previous = {};
  action.sa_handler = RemoveWorkFilesOnSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR2, &action, &previous), 0);

  constexpr int kWriters = 3;
  constexpr int kFiles = 60;
  const QByteArray payload(8192, 'w');
  std::vector<std::vector<int>> placed(kWriters, std::vector<int>(kFiles, 0));  // 1: put in place
  std::atomic<int> writing{kWriters};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kFiles; ++i) {
        tl::WorkFile file(folder + QStringLiteral("/w%1-%2.txt").arg(w).arg(i));
        if (!file.Open()) {
          placed[w][i] = 0;
          continue;
        }
        const bool written = file.Write(payload);
        if (i % 3 == 2) {
          file.Discard();
          placed[w][i] = 0;
        } else {
          placed[w][i] = written && file.PutInPlace() ? 1 : 0;
        }
      }
      writing.fetch_sub(1);
    });
  }
  int stops = 0;
  while (writing.load() > 0) {
    tl::RemoveWorkFilesNow();
    ::pthread_kill(writers[stops % kWriters].native_handle(), SIGUSR2);
    ++stops;
    std::this_thread::yield();
  }
  for (std::thread& t : writers) t.join();
  ::sigaction(SIGUSR2, &previous, nullptr);

  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kFiles; ++i) {
      const QString target = folder + QStringLiteral("/w%1-%2.txt").arg(w).arg(i);
      SCOPED_TRACE(target.toStdString());
      if (placed[w][i] == 1)
        EXPECT_EQ(tltest::ReadFile(target), payload);
      else
        EXPECT_FALSE(QFileInfo::exists(target));
    }
  }
  for (const QString& name : Everything(folder)) EXPECT_FALSE(name.startsWith(QStringLiteral(".~"))) << name.toStdString();

  const QString after = tltest::FreshDir(QStringLiteral("workfilestormafter"));
  std::vector<std::unique_ptr<tl::WorkFile>> full;
  for (int i = 0; i < 64; ++i) {
    full.push_back(std::make_unique<tl::WorkFile>(after + QStringLiteral("/f%1").arg(i)));
    ASSERT_TRUE(full.back()->Open());
  }
  EXPECT_EQ(Everything(after).size(), 64);
  tl::RemoveWorkFilesNow();
  EXPECT_EQ(Everything(after), QStringList());
}

// Several threads keep the library's lines off the error stream at once (their spans overlap and
// nest): none of the library's lines reaches it, and every line of the program's own written
// meanwhile reaches it once.
TEST(WholeOrAbsentFiles, SeveralThreadsKeepTheLibrarysLinesOffTheErrorStreamAtOnce) {
  const QString folder = tltest::FreshDir(QStringLiteral("workfilequietthreads"));
  const QString caught = folder + QStringLiteral("/stderr.txt");
  std::fflush(stderr);
  const int original = ::dup(STDERR_FILENO);
  const int file = ::open(QFile::encodeName(caught).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  constexpr int kThreads = 4;
  constexpr int kSpans = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kSpans; ++i) {
        const tl::QuietLibraryLines quiet;
        std::fprintf(stderr, "[ERROR][workbook.c:1] a library line %d/%d\n", t, i);
        std::fprintf(stderr, "own line %d/%d\n", t, i);
        if (i % 4 == 0) std::this_thread::yield();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::fflush(stderr);
  ::dup2(original, STDERR_FILENO);
  ::close(original);
  const QByteArray text = tltest::ReadFile(caught);
  EXPECT_FALSE(text.contains("[ERROR]")) << text.constData();
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kSpans; ++i) {
      const QByteArray line = QStringLiteral("own line %1/%2\n").arg(t).arg(i).toUtf8();
      EXPECT_EQ(text.count(line), 1) << line.constData();
    }
}

}  // namespace
