#pragma once
// The one way a command writes a file (a workbook, a text, HTML or dBASE export, a script, a
// joined text file, a merged letter): whole under its name, or not at all.
//
// The file is written under a work name beside its target and renamed to its name only once
// whole (a rename replaces an older file in one step, so a stop leaves the older file or the new
// one). The work name is hidden and ends in no file's extension, so that no program takes it for
// the file, and it carries the machine and the process that write it:
//   ".~" + name + "." + host + "." + process id + "-" + n + ".part"   (".~Book1.xlsx.ws12.4711-1.part")
// (host: the machine's name in lower case, anything but letters, digits and "-" made "_"). The
// folder is synced after the rename, so that a file said to be written stays so after a power cut.
// A library that writes the file itself (the workbook and dBASE libraries) is given LibraryPath(),
// the descriptor the work file was made with: once the work name is removed the library writes
// into a file without a name, and never makes it again.
//
// What removes a work file:
// - its writer, as it unwinds from a failure, a Cancel or the first stop signal (the destructor);
// - a stop that cannot wait for the writer (the stop watchdog, a second signal, a fatal signal,
//   the end of a program whose writer still runs on a thread of its own): RemoveWorkFilesNow,
//   which works from a fixed table of the work files in progress with unlink(2) alone;
// - after a kill (kill -9, a power cut): the next work file made in the same folder removes every
//   work file there of this machine whose process is gone. Another machine's (a folder shared
//   between machines) is kept: its process cannot be asked after from here.
// A work file is listed for a stop's removal before it is made, so that no moment leaves it out.
//
// A library's own lines on the error stream (the workbook library writes "[ERROR][...]" lines
// there beside the error it returns) are kept off it by QuietLibraryLines around its call
// (shared/LibraryLines.h); the program says the failure in its own words instead (FileFailureText).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>

class QFile;
class QIODevice;

namespace tl {

class WorkFile {
 public:
  // A work file for target (nothing is made yet). Work files of killed runs in the target's
  // folder go.
  explicit WorkFile(const QString& target);
  // Not put in place: the work file goes.
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;

  const QString& Target() const { return target_; }
  // The work name.
  const QString& Path() const { return path_; }
  // The name a library opens to write the work file: the descriptor Open made it with, as
  // /proc/self/fd/N; the work name when the system has no such names.
  QByteArray LibraryPath() const;

  // Lists the work file for a stop's removal, then makes it (new, with the mode of an older file of
  // the target's name or a new file's); false with ErrorNumber set when it cannot be made.
  bool Open();
  // Writes all n bytes at the end; false with ErrorNumber set.
  bool Write(const char* data, size_t n);
  bool Write(const QByteArray& bytes) { return Write(bytes.constData(), static_cast<size_t>(bytes.size())); }
  // The open work file as a device, for a writer that takes one (a PDF writer); null before Open.
  // What it holds is written out as the file is put in place.
  QIODevice* Device();
  // Closes the work file (its data synced to the disk), renames it to the target and syncs the
  // folder; false with ErrorNumber set (the work file then goes).
  bool PutInPlace();
  // Removes the work file now (what a failure or a Cancel does).
  void Discard();

  // The system's error number of the last failure (a library's, given by NoteError); 0 for none.
  int ErrorNumber() const { return error_; }
  void NoteError(int err) { error_ = err; }
  // The last failure in words (FileFailureText of the target); a failure without an error
  // number of its own is a full disk when the folder's disk has no room left.
  QString FailureText() const;

 private:
  QString target_;
  QString path_;
  QByteArray native_;
  int fd_ = -1;
  std::unique_ptr<QFile> device_;
  int slot_ = -1;
  int error_ = 0;
  bool placed_ = false;
};

// The system's reason for an error number in words ("No space left on device").
QString SystemErrorText(int err);

// What a person reads when path could not be written for the error number err:
//   a full disk (ENOSPC, EDQUOT): "The disk is full: " + path + " could not be written; nothing was changed."
//   a folder that cannot be written (EACCES, EPERM, EROFS):
//       "The folder " + folder + " cannot be written (" + reason + "): " + path + " was not written."
//   a folder that does not exist: "The folder " + folder + " does not exist: " + path + " was not written."
//   anything else: "Unable to write " + path + ": " + reason (or without the reason for 0).
QString FileFailureText(const QString& path, int err);

// Whether the disk of folder has no room left for this user.
bool DiskFullAt(const QString& folder);

// Removes every work file in progress (unlink(2) only): safe in a signal handler and on any
// thread, for a stop that ends the process at once.
void RemoveWorkFilesNow();

// Work files in folder of this machine's processes that are gone (a kill's leftovers) go; another
// machine's stay.
void RemoveStaleWorkFiles(const QString& folder);

// The work names a stop would remove now (RemoveWorkFilesNow), in no particular order: a test's
// look at the table (a stop that comes while a slot is read passes that slot over).
QStringList WorkFilesListed();

// For the tests of a work file's moments. The hook is called on the writer's thread with the
// work name at each step of Open: "listed" (listed for a stop's removal, not yet made) and "made"
// (the file exists). Null for none (the default); answers the hook it replaced.
using WorkFileStepHook = void (*)(const char* step, const QString& workName);
WorkFileStepHook SetWorkFileStepHook(WorkFileStepHook hook);

// The call that makes a folder's entries durable after a rename into it (fsync(2) of the folder),
// replaceable so that a test sees when it comes; null puts the system's call back. Answers the
// call it replaced (null for the system's).
using FolderSyncCall = void (*)(const QByteArray& folder);
FolderSyncCall SetFolderSyncCall(FolderSyncCall call);

}  // namespace tl
