#include "shared/WorkFile.h"

#include "shared/AppGlobals.h"
#include "shared/FatalSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tl {

namespace {

// ---- The work files in progress ----
// A fixed table, so that a stop that ends the process at once removes them with unlink(2) alone.
// A slot is free (0), being filled or emptied (1), listed (2) or being removed by a stop (3).

constexpr int kSlots = 64;
constexpr size_t kPathBytes = 4096;

struct Slot {
  std::atomic<int> state{0};
  char path[kPathBytes];
};
Slot g_slots[kSlots];

std::atomic<unsigned> g_sequence{0};

int Enlist(const QByteArray& path) {
  if (static_cast<size_t>(path.size()) >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!g_slots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(g_slots[i].path, path.constData(), static_cast<size_t>(path.size()) + 1);
    g_slots[i].state.store(2, std::memory_order_release);
    return i;
  }
  return -1;  // more work files at once than the table holds: such a file goes only as its writer unwinds
}

void Delist(int slot) {
  if (slot < 0) return;
  for (;;) {
    int expected = 2;
    if (g_slots[slot].state.compare_exchange_strong(expected, 1)) break;
    if (expected != 3) return;
    std::this_thread::yield();  // a stop removes the file this moment
  }
  g_slots[slot].path[0] = '\0';
  g_slots[slot].state.store(0, std::memory_order_release);
}

// The work name beside target: ".~" + name + "." + pid + "-" + n + ".part", the name cut so
// that the whole stays within a file name's 255 bytes.
QString WorkNameFor(const QString& target, unsigned n) {
  const QFileInfo info(target);
  const QString tail = QStringLiteral(".%1-%2.part").arg(::getpid()).arg(n);
  QString name = info.fileName();
  while (!name.isEmpty() && QFile::encodeName(QStringLiteral(".~") + name + tail).size() > 255) name.chop(1);
  return info.absolutePath() + QStringLiteral("/.~") + name + tail;
}

// ---- The error stream kept from a library ----

std::mutex g_quietLock;
int g_quietDepth = 0;
int g_captureFd = -1;
std::atomic<int> g_savedErrorFd{-1};

bool LibraryLine(const QByteArray& line) { return line.startsWith("[ERROR]") || line.startsWith("[WARNING]"); }


}  // namespace

// ---------------------------------------------------------------------------------------------

WorkFile::WorkFile(const QString& target) : target_(target) {
  const unsigned n = g_sequence.fetch_add(1) + 1;
  path_ = WorkNameFor(target, n);
  native_ = QFile::encodeName(path_);
  RemoveStaleWorkFiles(QFileInfo(target).absolutePath());
}

WorkFile::~WorkFile() {
  if (!placed_) Discard();
}

QByteArray WorkFile::LibraryPath() const {
  static const bool procFds = ::access("/proc/self/fd", X_OK) == 0;
  if (fd_ < 0 || !procFds) return native_;
  return QByteArray("/proc/self/fd/") + QByteArray::number(fd_);
}

bool WorkFile::Open() {
  if (fd_ >= 0) return true;
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd_ = ::open(native_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    if (errno != EEXIST) {
      error_ = errno;
      return false;
    }
    // A name left by an earlier process of the same number: another one.
    path_ = WorkNameFor(target_, g_sequence.fetch_add(1) + 1);
    native_ = QFile::encodeName(path_);
  }
  if (fd_ < 0) {
    error_ = EEXIST;
    return false;
  }
  slot_ = Enlist(native_);
  // The file keeps the rights of the one it replaces.
  struct stat st {};
  if (::stat(QFile::encodeName(target_).constData(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
  return true;
}

bool WorkFile::Write(const char* data, size_t n) {
  if (fd_ < 0) {
    if (!error_) error_ = EBADF;
    return false;
  }
  while (n > 0) {
    const ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (w == 0) {
      error_ = ENOSPC;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

QIODevice* WorkFile::Device() {
  if (fd_ < 0) return nullptr;
  if (!device_) {
    device_ = std::make_unique<QFile>();
    if (!device_->open(fd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
      device_.reset();
      return nullptr;
    }
  }
  return device_.get();
}

bool WorkFile::PutInPlace() {
  if (placed_) return true;
  if (device_) {
    errno = 0;
    const bool flushed = device_->flush() && device_->error() == QFileDevice::NoError;
    const int err = errno;
    device_.reset();
    if (!flushed) {
      error_ = err != 0 ? err : (DiskFullAt(QFileInfo(target_).absolutePath()) ? ENOSPC : EIO);
      Discard();
      return false;
    }
  }
  if (fd_ >= 0) {
    // On the disk before its name: after a crash of the machine the target is the old file or
    // the whole new one, never a named file whose blocks were not yet written.
    if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
      error_ = errno;
      ::close(fd_);
      fd_ = -1;
      Discard();
      return false;
    }
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0 && errno != EINTR) {
      error_ = errno;
      Discard();
      return false;
    }
  }
  if (::rename(native_.constData(), QFile::encodeName(target_).constData()) != 0) {
    error_ = errno;
    Discard();
    return false;
  }
  Delist(slot_);
  slot_ = -1;
  placed_ = true;
  return true;
}

void WorkFile::Discard() {
  device_.reset();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!placed_) ::unlink(native_.constData());
  Delist(slot_);
  slot_ = -1;
}

QString WorkFile::FailureText() const {
  int err = error_;
  if (err == 0 && DiskFullAt(QFileInfo(target_).absolutePath())) err = ENOSPC;
  return FileFailureText(target_, err);
}

QString SystemErrorText(int err) {
  char buffer[256] = "";
  // The GNU strerror_r: the text, in buffer or a static one.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  return QString::fromLocal8Bit(text ? text : buffer);
}

QString FileFailureText(const QString& path, int err) {
  const QString shown = QDir::toNativeSeparators(path);
  const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return GetMessageText(-1, QStringLiteral("The disk is full: ")) + shown +
             GetMessageText(-1, QStringLiteral(" could not be written; nothing was changed."));
    case EACCES:
    case EPERM:
    case EROFS:
      return GetMessageText(-1, QStringLiteral("The folder ")) + folder + GetMessageText(-1, QStringLiteral(" cannot be written (")) +
             SystemErrorText(err) + QStringLiteral("): ") + shown + GetMessageText(-1, QStringLiteral(" was not written."));
    case ENOENT:
    case ENOTDIR:
      if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return GetMessageText(-1, QStringLiteral("The folder ")) + folder + GetMessageText(-1, QStringLiteral(" does not exist: ")) +
               shown + GetMessageText(-1, QStringLiteral(" was not written."));
      break;
    default: break;
  }
  return GetMessageText(-1, QStringLiteral("Unable to write ")) + shown + (err ? QStringLiteral(": ") + SystemErrorText(err) : QString());
}

bool DiskFullAt(const QString& folder) {
  struct statvfs fs {};
  if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return false;
  return (::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) == 0;
}

void RemoveWorkFilesNow() {
  for (Slot& s : g_slots) {
    int expected = 2;
    if (!s.state.compare_exchange_strong(expected, 3)) continue;
    ::unlink(s.path);
    s.state.store(2);
  }
}

void RemoveStaleWorkFiles(const QString& folder) {
  static const QRegularExpression workName(QStringLiteral("^\\.~.+\\.(\\d+)-\\d+\\.part(\\.[A-Za-z0-9]{6})?$"));
  const QStringList names =
      QDir(folder).entryList({QStringLiteral(".~*.part"), QStringLiteral(".~*.part.??????")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    const QRegularExpressionMatch m = workName.match(name);
    if (!m.hasMatch()) continue;
    bool ok = false;
    const long long pid = m.captured(1).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT32_MAX || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // its process still runs
    ::unlink(QFile::encodeName(folder + QLatin1Char('/') + name).constData());
  }
}

// ---------------------------------------------------------------------------------------------

QuietLibraryLines::QuietLibraryLines() {
  std::lock_guard<std::mutex> lock(g_quietLock);
  if (g_quietDepth++ > 0) return;
  std::fflush(stderr);
  const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int capture = ::memfd_create("tl-library-lines", MFD_CLOEXEC);
  if (saved < 0 || capture < 0 || ::dup2(capture, STDERR_FILENO) < 0) {
    if (saved >= 0) ::close(saved);
    if (capture >= 0) ::close(capture);
    return;
  }
  g_captureFd = capture;
  g_savedErrorFd.store(saved);
}

namespace {

// Gives the error stream back and passes on what others wrote to it meanwhile, without the
// library's own lines (g_quietLock held).
void EndQuietLines() {
  if (g_captureFd < 0) return;
  std::fflush(stderr);
  const int saved = g_savedErrorFd.exchange(-1);
  if (saved >= 0) {
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
  }
  // What others wrote meanwhile goes on, without the library's own lines.
  QByteArray captured;
  char block[4096];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(g_captureFd, block, sizeof block, at);
    if (got <= 0) break;
    captured.append(block, static_cast<qsizetype>(got));
    at += got;
  }
  ::close(g_captureFd);
  g_captureFd = -1;
  QByteArray kept;
  for (const QByteArray& line : captured.split('\n')) {
    if (line.isEmpty() || LibraryLine(line)) continue;
    kept += line + '\n';
  }
  if (!kept.isEmpty()) WriteAll(STDERR_FILENO, kept.constData(), static_cast<size_t>(kept.size()));
}

}  // namespace

QuietLibraryLines::~QuietLibraryLines() {
  std::lock_guard<std::mutex> lock(g_quietLock);
  if (--g_quietDepth > 0) return;
  EndQuietLines();
}

void ReleaseErrorStream() {
  std::lock_guard<std::mutex> lock(g_quietLock);
  EndQuietLines();
}

void RestoreErrorStreamNow() {
  const int saved = g_savedErrorFd.exchange(-1);
  if (saved >= 0) ::dup2(saved, STDERR_FILENO);
}

}  // namespace tl
