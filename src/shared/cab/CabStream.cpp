#include "shared/cab/CabStream.h"
#include "shared/cab/CabEntryOf.h"

#include <libgcab.h>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace tl {

namespace {

struct StreamUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using StreamRef = std::unique_ptr<T, StreamUnref>;

void IgnoreGcabLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

CabWalkResult WalkFailure(int32_t code, std::string message) {
  CabWalkResult r;
  r.ok = false;
  r.errorCode = code;
  r.message = std::move(message);
  return r;
}

int32_t CodeOfGError(const GError* error) {
  if (!error) return 31;
  if (error->domain == GCAB_ERROR) return 13;
  if (error->domain != G_IO_ERROR) return 13;
  switch (error->code) {
    case G_IO_ERROR_NOT_FOUND: return 2;
    case G_IO_ERROR_NOT_DIRECTORY: return 3;
    case G_IO_ERROR_PERMISSION_DENIED:
    case G_IO_ERROR_IS_DIRECTORY: return 5;
    case G_IO_ERROR_NO_SPACE: return 112;
    case G_IO_ERROR_FILENAME_TOO_LONG: return 111;
    case G_IO_ERROR_INVALID_FILENAME: return 123;
    case G_IO_ERROR_READ_ONLY: return 19;
    case G_IO_ERROR_BUSY: return 32;
    case G_IO_ERROR_EXISTS: return 82;
    case G_IO_ERROR_INVALID_DATA:
    case G_IO_ERROR_PARTIAL_INPUT: return 13;
    default: return 31;
  }
}

// Every part of the target must fit the file system's limits, and every folder on the way that
// exists already must be a real folder: a link there could lead out of the base folder.
CabWalkResult CheckPlace(const std::string& base, const std::string& relative) {
  if (base.size() + 1 + relative.size() >= PATH_MAX)
    return WalkFailure(111, "The target path of " + relative + " is too long.");
  std::string path = base;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    const bool last = slash == std::string::npos;
    if (last) slash = relative.size();
    const std::string part = relative.substr(start, slash - start);
    if (part.size() > NAME_MAX) return WalkFailure(111, "The name " + part + " is too long.");
    path += "/" + part;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) break;
    if (!last && !S_ISDIR(st.st_mode)) return WalkFailure(3, path + " is not a folder.");
    if (last && S_ISDIR(st.st_mode)) return WalkFailure(5, path + " is a folder.");
    if (last) break;
    start = slash + 1;
  }
  return {};
}

struct WalkState {
  const std::string* base = nullptr;
  const CabDecide* decide = nullptr;
  const CabDone* done = nullptr;
  std::optional<std::pair<CabEntry, std::string>> pending;  // handed to the library, not yet done
  bool stopped = false;
  CabWalkResult failure;

  // The library closes a file before it asks about the next one, so the pending one is whole.
  void FinishPending() {
    if (!pending) return;
    auto [entry, relative] = std::move(*pending);
    pending.reset();
    int32_t code = 0;
    if (*done && !(*done)(entry, relative, code)) {
      stopped = true;
      failure = WalkFailure(code ? code : 31, "The file " + relative + " could not be put in place.");
    }
  }
};

gboolean AskAboutFile(GCabFile* file, gpointer data) {
  auto* state = static_cast<WalkState*>(data);
  state->FinishPending();
  if (state->stopped) return FALSE;
  const CabEntry entry = CabEntryOf(file);
  const CabFileAnswer answer = (*state->decide)(entry);
  if (answer.kind == CabFileAnswer::Kind::Stop) {
    state->stopped = true;
    return FALSE;
  }
  if (answer.kind == CabFileAnswer::Kind::Skip) return FALSE;
  if (!IsSafeCabName(answer.relativeTarget)) {
    state->stopped = true;
    state->failure = WalkFailure(123, "\"" + answer.relativeTarget + "\" is no place inside the folder.");
    return FALSE;
  }
  CabWalkResult place = CheckPlace(*state->base, answer.relativeTarget);
  if (!place.ok) {
    state->stopped = true;
    state->failure = std::move(place);
    return FALSE;
  }
  gcab_file_set_extract_name(file, answer.relativeTarget.c_str());
  state->pending.emplace(entry, answer.relativeTarget);
  return TRUE;
}

}  // namespace

CabWalkResult CheckCabTarget(const std::string& baseFolder, const std::string& relative) {
  if (!IsSafeCabName(relative)) return WalkFailure(123, "\"" + relative + "\" is no place inside the folder.");
  return CheckPlace(baseFolder, relative);
}

int32_t CabSystemError(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case ENOMEM: return 8;
    case EROFS: return 19;
    case ENXIO:
    case ENODEV: return 20;
    case EIO: return 30;
    case EBUSY:
    case ETXTBSY: return 32;
    case EEXIST:
    case ENOTEMPTY: return 82;
    case ENAMETOOLONG: return 111;
    case ENOSPC:
    case EDQUOT: return 112;
    case EINVAL:
    case EILSEQ: return 123;
    default: return 31;
  }
}

CabWalkResult WalkCabinet(const std::string& cabPath, const std::string& baseFolder, const CabDecide& decide,
                          const CabDone& done) {
  // The library's own complaints about a damaged cabinet add nothing to the error returned; the
  // handler is set once (each call would add one more).
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    g_log_set_handler("gcab", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE),
                      IgnoreGcabLog, nullptr);
  });
  struct stat st {};
  if (::stat(cabPath.c_str(), &st) != 0)
    return WalkFailure(CabSystemError(errno), "The cabinet " + cabPath + " cannot be opened: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return WalkFailure(5, "The cabinet " + cabPath + " is not a file.");

  StreamRef<GFile> file(g_file_new_for_path(cabPath.c_str()));
  GError* error = nullptr;
  StreamRef<GFileInputStream> stream(g_file_read(file.get(), nullptr, &error));
  if (!stream) {
    CabWalkResult r = WalkFailure(CodeOfGError(error), "The cabinet " + cabPath + " cannot be opened.");
    g_clear_error(&error);
    return r;
  }
  StreamRef<GCabCabinet> cabinet(gcab_cabinet_new());
  if (!gcab_cabinet_load(cabinet.get(), G_INPUT_STREAM(stream.get()), nullptr, &error)) {
    CabWalkResult r = WalkFailure(13, std::string("The cabinet is damaged: ") + (error ? error->message : ""));
    g_clear_error(&error);
    return r;
  }

  WalkState state;
  state.base = &baseFolder;
  state.decide = &decide;
  state.done = &done;
  StreamRef<GFile> base(g_file_new_for_path(baseFolder.c_str()));
  const gboolean ok =
      gcab_cabinet_extract_simple(cabinet.get(), base.get(), AskAboutFile, &state, nullptr, &error);
  if (!ok) {
    // The file the library was writing is not whole: it must not look like an extracted one.
    if (state.pending) ::unlink((baseFolder + "/" + state.pending->second).c_str());
    state.pending.reset();
    CabWalkResult r = WalkFailure(CodeOfGError(error), std::string("The cabinet cannot be extracted: ") +
                                                           (error ? error->message : ""));
    g_clear_error(&error);
    return r;
  }
  state.FinishPending();
  if (!state.failure.ok) return state.failure;
  return {};
}

}  // namespace tl
