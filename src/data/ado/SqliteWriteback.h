#pragma once
// Starting the write-out of a database file while one large statement fills it.
//
// Under the rollback journal a large result's pages go straight into the database file
// (SqliteJournal.h), where they wait in the page cache until the commit's sync writes them all
// at once: for a table of 50 MB, about a tenth of a second in which nothing else happens. While
// such a statement runs, the connection's progress callback asks the kernel every few
// milliseconds to start writing out what the file holds so far (sync_file_range with
// SYNC_FILE_RANGE_WRITE, which does not wait for the disk and makes nothing durable), so that the
// disk works while the statement goes on and the commit's sync finds most pages written. The
// commit's sync alone makes the data durable, as before; a kill or a failure is handled exactly
// as without the write-out.
//
// The file is reached through a descriptor the process already has open on it (SQLite's own):
// opening another descriptor and closing it would drop every POSIX lock the process holds on
// the file, SQLite's included.
//
// One per connection; user-interface thread only (like the connections themselves).
#include <QByteArray>

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace tl::ado {

class WritebackStarter {
 public:
  // Starts watching the file at path: false when the process has no descriptor open on it (then
  // nothing is done for it).
  bool Watch(const QByteArray& path);
  // Stops watching the file at path (nothing when it is not watched).
  void Forget(const QByteArray& path);
  bool Watching() const { return !files_.empty(); }
  // Starts the write-out of the watched files when the last start is kWriteOutEvery ago or more.
  void StartIfDue(std::chrono::steady_clock::time_point now);

  static constexpr std::chrono::milliseconds kWriteOutEvery{5};

 private:
  struct File {
    int fd;
    dev_t dev;
    ino_t ino;
  };
  std::vector<File> files_;
  std::chrono::steady_clock::time_point next_{};
};

// How many write-outs were started in this process (what a test can see of them).
long long WritebackStarts();

}  // namespace tl::ado
