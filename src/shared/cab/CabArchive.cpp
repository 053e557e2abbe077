#include "shared/cab/CabArchive.h"
#include "shared/cab/CabEntryOf.h"

#include <libgcab.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>

namespace tl {

namespace {

namespace fs = std::filesystem;

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GDateTimeUnref {
  void operator()(GDateTime* d) const {
    if (d) g_date_time_unref(d);
  }
};
using GDateTimePtr = std::unique_ptr<GDateTime, GDateTimeUnref>;

// The library logs its own complaints about damaged cabinets to stderr before it returns the
// error that we report; the log lines add nothing for the user, so they are dropped.
void DropLibraryWarnings(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void QuietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_log_set_handler("gcab", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE),
                      DropLibraryWarnings, nullptr);
  });
}

CabResult Fail(CabStatus status, std::string message) { return CabResult{status, std::move(message)}; }

std::string ErrorText(const GError* error) { return error && error->message ? error->message : "unknown error"; }

std::string SystemErrorText(int err) { return std::strerror(err); }

// Cabinet names separate folders with "\"; the file system here uses "/".
std::string ToLocalName(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::vector<std::string> NameParts(const std::string& name) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  parts.push_back(current);
  return parts;
}

bool HasNonAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

std::string FoldAsciiCase(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A file that did not exist before, beside target, created with the usual permissions (0666
// less the umask) so the finished cabinet looks like any file the user makes.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
  std::random_device rd;
  std::mt19937 gen(rd());
  const std::string base = FolderOf(target) + "/." + fs::path(target).filename().string() + ".part";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = base + std::to_string(gen() % 1000000u);
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Cabinets store DOS dates: 1980 to 2107, local time, seconds in steps of two.
GDateTimePtr CabDateFor(time_t mtime) {
  GDateTimePtr dt(g_date_time_new_from_unix_local(static_cast<gint64>(mtime)));
  if (!dt) return GDateTimePtr(g_date_time_new_local(1980, 1, 1, 0, 0, 0));
  const int year = g_date_time_get_year(dt.get());
  if (year < 1980) return GDateTimePtr(g_date_time_new_local(1980, 1, 1, 0, 0, 0));
  if (year > 2107) return GDateTimePtr(g_date_time_new_local(2107, 12, 31, 23, 59, 58));
  return dt;
}

struct LoadedCabinet {
  GRef<GFileInputStream> stream;
  GRef<GCabCabinet> cabinet;
};

CabResult LoadCabinet(const std::string& cabPath, LoadedCabinet& loaded) {
  QuietLibrary();
  struct stat st {};
  if (::stat(cabPath.c_str(), &st) != 0)
    return Fail(CabStatus::CannotRead, "The archive " + cabPath + " cannot be opened: " + SystemErrorText(errno));
  if (!S_ISREG(st.st_mode)) return Fail(CabStatus::CannotRead, "The archive " + cabPath + " is not a file.");
  GRef<GFile> file(g_file_new_for_path(cabPath.c_str()));
  GError* rawError = nullptr;
  loaded.stream.reset(g_file_read(file.get(), nullptr, &rawError));
  GErrorPtr error(rawError);
  if (!loaded.stream)
    return Fail(CabStatus::CannotRead, "The archive " + cabPath + " cannot be opened: " + ErrorText(error.get()));
  loaded.cabinet.reset(gcab_cabinet_new());
  rawError = nullptr;
  const gboolean ok =
      gcab_cabinet_load(loaded.cabinet.get(), G_INPUT_STREAM(loaded.stream.get()), nullptr, &rawError);
  error.reset(rawError);
  if (!ok)
    return Fail(CabStatus::CannotRead,
                "The archive " + cabPath + " is not a cabinet file or is damaged: " + ErrorText(error.get()));
  return {};
}

// Every file of the cabinet, folder by folder, in stored order. The GCabFile pointers belong to
// the cabinet.
std::vector<GCabFile*> CabinetFiles(GCabCabinet* cabinet) {
  std::vector<GCabFile*> files;
  GPtrArray* folders = gcab_cabinet_get_folders(cabinet);
  if (!folders) return files;
  for (guint i = 0; i < folders->len; ++i) {
    auto* folder = static_cast<GCabFolder*>(g_ptr_array_index(folders, i));
    GSList* list = gcab_folder_get_files(folder);
    for (GSList* l = list; l; l = l->next) files.push_back(static_cast<GCabFile*>(l->data));
    g_slist_free(list);
  }
  return files;
}


// The stored time, read as local time, becomes the unpacked file's modification time, as other
// unpackers do.
void StampFile(const std::string& path, const CabEntry& e) {
  if (e.month < 1) return;
  std::tm tm{};
  tm.tm_year = e.year - 1900;
  tm.tm_mon = e.month - 1;
  tm.tm_mday = e.day;
  tm.tm_hour = e.hour;
  tm.tm_min = e.minute;
  tm.tm_sec = e.second;
  tm.tm_isdst = -1;
  const time_t t = std::mktime(&tm);
  if (t == static_cast<time_t>(-1)) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct ExtractFilter {
  const std::string* only = nullptr;
};

gboolean SelectEntry(GCabFile* file, gpointer data) {
  const auto* filter = static_cast<const ExtractFilter*>(data);
  if (!filter->only) return TRUE;
  const char* name = gcab_file_get_name(file);
  return name && *filter->only == name;
}

// Checks that every place an entry will take below folder is free to take: the folders on the
// way are real folders (a link there could lead outside) or missing, and the file's own place is
// not a folder.
CabResult CheckTargets(const std::string& folder, const std::vector<CabEntry>& entries) {
  for (const CabEntry& e : entries) {
    const std::vector<std::string> parts = NameParts(e.name);
    std::string path = folder;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].empty() || parts[i] == ".") continue;
      path += "/" + parts[i];
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) break;  // missing: everything below is created fresh
      const bool last = i + 1 == parts.size();
      if (!last && !S_ISDIR(st.st_mode))
        return Fail(CabStatus::DestinationProblem, "The archive entry " + e.name + " cannot be put in place: " +
                                                       path + " is not a folder.");
      if (last && S_ISDIR(st.st_mode))
        return Fail(CabStatus::DestinationProblem,
                    "The archive entry " + e.name + " cannot be put in place: " + path + " is a folder.");
    }
  }
  return {};
}

CabResult Extract(const std::string& cabPath, const std::string* only, const std::string& folder) {
  LoadedCabinet loaded;
  if (CabResult r = LoadCabinet(cabPath, loaded); !r.ok()) return r;

  std::vector<CabEntry> entries;
  for (GCabFile* f : CabinetFiles(loaded.cabinet.get())) {
    CabEntry e = CabEntryOf(f);
    if (only && e.name != *only) continue;
    entries.push_back(std::move(e));
  }
  if (only && entries.empty())
    return Fail(CabStatus::NoSuchEntry, "The archive " + cabPath + " holds no file named " + *only + ".");
  for (const CabEntry& e : entries)
    if (!IsSafeCabName(e.name))
      return Fail(CabStatus::UnsafeName, "The archive " + cabPath + " was not extracted: its entry \"" + e.name +
                                             "\" would be written outside the destination folder.");

  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Fail(CabStatus::DestinationProblem, "The destination " + folder + " is not a folder.");
  if (CabResult r = CheckTargets(folder, entries); !r.ok()) return r;

  // Unpack into a work folder inside the destination, so that the final moves are renames on one
  // file system and a failure half-way leaves nothing behind.
  std::string work = folder + "/.cab-unpack-XXXXXX";
  if (!::mkdtemp(work.data()))
    return Fail(CabStatus::DestinationProblem,
                "Files cannot be written to " + folder + ": " + SystemErrorText(errno));
  struct WorkFolder {
    std::string path;
    ~WorkFolder() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } cleanup{work};

  GRef<GFile> workFile(g_file_new_for_path(work.c_str()));
  ExtractFilter filter{only};
  GError* rawError = nullptr;
  const gboolean ok = gcab_cabinet_extract_simple(loaded.cabinet.get(), workFile.get(), SelectEntry, &filter,
                                                  nullptr, &rawError);
  GErrorPtr error(rawError);
  if (!ok)
    return Fail(CabStatus::CannotRead,
                "The archive " + cabPath + " is damaged and was not extracted: " + ErrorText(error.get()));

  // A cabinet may hold the same name twice; the later copy is the one unpacked, as elsewhere.
  std::set<std::string> moved;
  for (const CabEntry& e : entries) {
    const std::string local = ToLocalName(e.name);
    if (!moved.insert(local).second) continue;
    const std::string from = work + "/" + local;
    struct stat fst {};
    if (::lstat(from.c_str(), &fst) != 0 || !S_ISREG(fst.st_mode))
      return Fail(CabStatus::CannotRead, "The archive " + cabPath + " is damaged: " + e.name + " did not unpack.");
    StampFile(from, e);
  }
  for (const std::string& local : moved) {
    const std::string to = folder + "/" + local;
    std::error_code ec;
    fs::create_directories(fs::path(to).parent_path(), ec);
    if (::rename((work + "/" + local).c_str(), to.c_str()) != 0)
      return Fail(CabStatus::DestinationProblem, "The file " + to + " cannot be written: " + SystemErrorText(errno));
  }
  return {};
}

}  // namespace

CabEntry CabEntryOf(GCabFile* file) {
  CabEntry e;
  const char* name = gcab_file_get_name(file);
  e.name = name ? name : "";
  e.size = gcab_file_get_size(file);
  e.attributes = gcab_file_get_attributes(file);
  e.nameIsUtf8 = (e.attributes & GCAB_FILE_ATTRIBUTE_NAME_IS_UTF) != 0;
  GDateTimePtr dt(gcab_file_get_date_time(file));
  if (dt) {
    e.year = g_date_time_get_year(dt.get());
    e.month = g_date_time_get_month(dt.get());
    e.day = g_date_time_get_day_of_month(dt.get());
    e.hour = g_date_time_get_hour(dt.get());
    e.minute = g_date_time_get_minute(dt.get());
    e.second = g_date_time_get_second(dt.get());
  }
  return e;
}

bool IsSafeCabName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  const std::vector<std::string> parts = NameParts(name);
  for (const std::string& part : parts)
    if (part == "..") return false;
  const std::string& last = parts.back();
  return !last.empty() && last != ".";
}

CabResult CreateCabinet(const std::string& cabPath, const std::vector<CabSource>& sources) {
  QuietLibrary();
  struct stat target {};
  const bool targetExists = ::stat(cabPath.c_str(), &target) == 0;
  if (targetExists && S_ISDIR(target.st_mode))
    return Fail(CabStatus::WriteFailed, "The archive " + cabPath + " cannot be written: it is a folder.");

  std::set<std::string> names;
  std::vector<struct stat> infos;
  uint64_t total = 0;
  for (const CabSource& s : sources) {
    if (!IsSafeCabName(s.name))
      return Fail(CabStatus::SourceProblem, "\"" + s.name + "\" cannot be used as a name inside an archive.");
    if (!names.insert(FoldAsciiCase(ToLocalName(s.name))).second)
      return Fail(CabStatus::SourceProblem, "The archive would hold two files named " + s.name + ".");
    struct stat st {};
    if (::stat(s.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return Fail(CabStatus::SourceProblem, "The file " + s.path + " cannot be read.");
    // Renaming the finished cabinet over one of its own sources would destroy that source.
    if (targetExists && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
      return Fail(CabStatus::SourceProblem,
                  "The archive " + cabPath + " cannot be written over " + s.path + ", a file it is to hold.");
    total += static_cast<uint64_t>(st.st_size);
    infos.push_back(st);
  }
  if (total > kCabMaxFolderBytes)
    return Fail(CabStatus::TooLarge, "The files are too large for one archive (" + std::to_string(total) +
                                         " bytes; at most " + std::to_string(kCabMaxFolderBytes) + ").");

  std::string temp;
  const int fd = CreateTempBeside(cabPath, temp);
  if (fd < 0)
    return Fail(CabStatus::CannotCreate,
                "Unable to create temporary file " + temp + ": " + SystemErrorText(errno));
  ::close(fd);
  struct TempFile {
    std::string path;
    bool keep = false;
    ~TempFile() {
      if (!keep) ::unlink(path.c_str());
    }
  } tempGuard{temp};

  GRef<GCabCabinet> cabinet(gcab_cabinet_new());
  GRef<GCabFolder> folder(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
  for (size_t i = 0; i < sources.size(); ++i) {
    const CabSource& s = sources[i];
    GRef<GFile> file(g_file_new_for_path(s.path.c_str()));
    GRef<GCabFile> entry(gcab_file_new_with_file(s.name.c_str(), file.get()));
    GDateTimePtr when = CabDateFor(infos[i].st_mtime);
    if (when) gcab_file_set_date_time(entry.get(), when.get());
    GError* rawError = nullptr;
    const gboolean added = gcab_folder_add_file(folder.get(), entry.get(), FALSE, nullptr, &rawError);
    GErrorPtr error(rawError);
    if (!added)
      return Fail(CabStatus::SourceProblem, "The file " + s.path + " cannot be read: " + ErrorText(error.get()));
    // Adding resets the attributes; a name outside ASCII must be marked as UTF-8 or readers take
    // it for 8-bit text.
    guint32 attributes = GCAB_FILE_ATTRIBUTE_ARCH;
    if (HasNonAscii(s.name)) attributes |= GCAB_FILE_ATTRIBUTE_NAME_IS_UTF;
    gcab_file_set_attributes(entry.get(), attributes);
  }
  GError* rawError = nullptr;
  if (!gcab_cabinet_add_folder(cabinet.get(), folder.get(), &rawError)) {
    GErrorPtr error(rawError);
    return Fail(CabStatus::WriteFailed, "The archive cannot be built: " + ErrorText(error.get()));
  }

  // Opened in place (not replaced) so the file keeps the permissions it was created with.
  GRef<GFile> tempFile(g_file_new_for_path(temp.c_str()));
  rawError = nullptr;
  GRef<GFileIOStream> io(g_file_open_readwrite(tempFile.get(), nullptr, &rawError));
  GErrorPtr openError(rawError);
  if (!io)
    return Fail(CabStatus::CannotCreate, "Unable to create temporary file " + temp + ": " + ErrorText(openError.get()));
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(io.get()));
  rawError = nullptr;
  const gboolean written = gcab_cabinet_write_simple(cabinet.get(), out, nullptr, nullptr, nullptr, &rawError);
  GErrorPtr writeError(rawError);
  rawError = nullptr;
  const gboolean closed = g_io_stream_close(G_IO_STREAM(io.get()), nullptr, &rawError);
  GErrorPtr closeError(rawError);
  if (!written)
    return Fail(CabStatus::WriteFailed, "The archive " + cabPath + " cannot be written: " + ErrorText(writeError.get()));
  if (!closed)
    return Fail(CabStatus::WriteFailed, "The archive " + cabPath + " cannot be written: " + ErrorText(closeError.get()));

  // The archive may become the only copy of the database: have it on disk before it replaces an
  // older one.
  const int syncFd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (syncFd >= 0) {
    const int synced = ::fsync(syncFd);
    const int syncErr = errno;
    ::close(syncFd);
    if (synced != 0)
      return Fail(CabStatus::WriteFailed, "The archive " + cabPath + " cannot be written: " + SystemErrorText(syncErr));
  }
  if (::rename(temp.c_str(), cabPath.c_str()) != 0)
    return Fail(CabStatus::WriteFailed, "The archive " + cabPath + " cannot be written: " + SystemErrorText(errno));
  tempGuard.keep = true;
  return {};
}

CabResult ListCabinet(const std::string& cabPath, std::vector<CabEntry>& entries) {
  entries.clear();
  LoadedCabinet loaded;
  if (CabResult r = LoadCabinet(cabPath, loaded); !r.ok()) return r;
  for (GCabFile* f : CabinetFiles(loaded.cabinet.get())) entries.push_back(CabEntryOf(f));
  return {};
}

CabResult ExtractCabinet(const std::string& cabPath, const std::string& folder) {
  return Extract(cabPath, nullptr, folder);
}

CabResult ExtractCabinetEntry(const std::string& cabPath, const std::string& entryName, const std::string& folder) {
  return Extract(cabPath, &entryName, folder);
}

}  // namespace tl
