#include "shared/WorkFile.h"

#include "shared/AppGlobals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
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

// This machine's name as work names carry it: letters, digits and "-" kept (lower case), anything
// else (the dots of a full name) "_", at most 64 characters; "host" when the system gives none.
const QString& HostTag() {
  static const QString tag = [] {
    char name[256] = "";
    if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
    QString t;
    for (const char* c = name; *c && t.size() < 64; ++c) {
      const char l = static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
      t += QLatin1Char((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9') || l == '-' ? l : '_');
    }
    return t.isEmpty() ? QStringLiteral("host") : t;
  }();
  return tag;
}

// The work name beside target: ".~" + name + "." + host + "." + pid + "-" + n + ".part", the name
// cut so that the whole stays within a file name's 255 bytes.
QString WorkNameFor(const QString& target, unsigned n) {
  const QFileInfo info(target);
  const QString tail = QStringLiteral(".%1.%2-%3.part").arg(HostTag()).arg(::getpid()).arg(n);
  QString name = info.fileName();
  while (!name.isEmpty() && QFile::encodeName(QStringLiteral(".~") + name + tail).size() > 255) name.chop(1);
  return info.absolutePath() + QStringLiteral("/.~") + name + tail;
}

// Makes the folder's entries (a rename into it) durable; what cannot be synced (a file system
// without it) is left as the system keeps it.
void SyncFolderEntries(const QByteArray& folder) {
  const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  while (::fsync(dir) != 0 && errno == EINTR) {
  }
  ::close(dir);
}

std::atomic<FolderSyncCall> g_folderSync{nullptr};
std::atomic<WorkFileStepHook> g_stepHook{nullptr};

void SyncFolder(const QByteArray& folder) {
  if (const FolderSyncCall call = g_folderSync.load()) call(folder);
  else SyncFolderEntries(folder);
}

void NoteStep(const char* step, const QString& workName) {
  if (const WorkFileStepHook hook = g_stepHook.load()) hook(step, workName);
}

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
    // Listed before it exists: a stop at any moment after the file is made removes it.
    slot_ = Enlist(native_);
    NoteStep("listed", path_);
    fd_ = ::open(native_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      NoteStep("made", path_);
      break;
    }
    const int err = errno;
    Delist(slot_);
    slot_ = -1;
    if (err != EEXIST) {
      error_ = err;
      return false;
    }
    // A name left by an earlier process of the same number on this machine: another one.
    path_ = WorkNameFor(target_, g_sequence.fetch_add(1) + 1);
    native_ = QFile::encodeName(path_);
  }
  if (fd_ < 0) {
    error_ = EEXIST;
    return false;
  }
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
  // The new name on the disk too before the file counts as written: after a power cut the target
  // is then the new file, not the old one.
  SyncFolder(QFile::encodeName(QFileInfo(target_).absolutePath()));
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

QStringList WorkFilesListed() {
  QStringList listed;
  for (Slot& s : g_slots) {
    int expected = 2;
    // Held as a stop holds it, so that the path is not emptied while it is read.
    if (!s.state.compare_exchange_strong(expected, 3)) continue;
    listed << QFile::decodeName(s.path);
    s.state.store(2);
  }
  return listed;
}

WorkFileStepHook SetWorkFileStepHook(WorkFileStepHook hook) { return g_stepHook.exchange(hook); }

FolderSyncCall SetFolderSyncCall(FolderSyncCall call) { return g_folderSync.exchange(call); }

void RemoveStaleWorkFiles(const QString& folder) {
  static const QRegularExpression workName(QStringLiteral("^\\.~.+\\.([a-z0-9_-]+)\\.(\\d+)-\\d+\\.part(\\.[A-Za-z0-9]{6})?$"));
  const QStringList names =
      QDir(folder).entryList({QStringLiteral(".~*.part"), QStringLiteral(".~*.part.??????")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    const QRegularExpressionMatch m = workName.match(name);
    if (!m.hasMatch()) continue;
    // Another machine's (a folder shared between machines): its process is not one of ours to ask after.
    if (m.captured(1) != HostTag()) continue;
    bool ok = false;
    const long long pid = m.captured(2).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > INT32_MAX || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // its process still runs
    ::unlink(QFile::encodeName(folder + QLatin1Char('/') + name).constData());
  }
}

}  // namespace tl
