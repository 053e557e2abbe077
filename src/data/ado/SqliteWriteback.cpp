/*
 * Borrows a descriptor the process already holds on a database file and uses it to start kernel
 * write-out at a limited rate. Watch searches the process's descriptor list and records the match
 * with its device and inode; StartIfDue walks these records, and Forget drops one by path. The
 * borrowed descriptors are not closed here.
 */
#include "data/ado/SqliteWriteback.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace tl::ado {

namespace {

std::atomic<long long> g_starts{0};

bool SameFile(int fd, dev_t dev, ino_t ino) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
}

}  // namespace

bool WritebackStarter::Watch(const QByteArray& path) {
  struct stat target {};
  if (path.isEmpty() || ::stat(path.constData(), &target) != 0 || !S_ISREG(target.st_mode)) return false;
  for (const File& f : files_)
    if (f.dev == target.st_dev && f.ino == target.st_ino) return true;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return false;
  const int own = ::dirfd(dir);
  int found = -1;
  while (const dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    // Skips "." and "..", which hold no number, and the descriptor of this listing itself.
    if (end == e->d_name || *end != '\0' || fd == own) continue;
    if (SameFile(static_cast<int>(fd), target.st_dev, target.st_ino)) {
      found = static_cast<int>(fd);
      break;
    }
  }
  ::closedir(dir);
  if (found < 0) return false;
  files_.push_back(File{found, target.st_dev, target.st_ino});
  // Makes the new file due at the next StartIfDue, whatever interval was still running.
  next_ = {};
  return true;
}

void WritebackStarter::Forget(const QByteArray& path) {
  struct stat target {};
  // The path must still exist: after a deletion the record stays until StartIfDue finds its
  // descriptor closed or reused.
  if (path.isEmpty() || ::stat(path.constData(), &target) != 0) return;
  files_.erase(std::remove_if(files_.begin(), files_.end(),
                              [&](const File& f) { return f.dev == target.st_dev && f.ino == target.st_ino; }),
               files_.end());
}

void WritebackStarter::StartIfDue(std::chrono::steady_clock::time_point now) {
  if (files_.empty() || now < next_) return;
  // Counted from this call, so missed turns are not made up: a start at 12 ms makes 17 ms the
  // next.
  next_ = now + kWriteOutEvery;
  for (auto it = files_.begin(); it != files_.end();) {
    // The descriptor is checked again each time: one closed and reused for another file is
    // forgotten, never written out.
    if (!SameFile(it->fd, it->dev, it->ino)) {
      it = files_.erase(it);
      continue;
    }
    // Length 0 reaches to the end of the file, growth included; a failed call is just not counted.
    if (::sync_file_range(it->fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0) g_starts.fetch_add(1, std::memory_order_relaxed);
    ++it;
  }
}

long long WritebackStarts() { return g_starts.load(std::memory_order_relaxed); }

}  // namespace tl::ado
