#pragma once
// A cabinet walked file by file, for callers that decide per file what becomes of it (the
// updater). The data is decompressed block by block straight into each target file, so memory
// stays flat however large the cabinet is.
//
// Kept free of Qt like the rest of this library. Errors come back with a Windows error number
// (the numbering the updater reports in; see CabSystemError) and an English text.

#include <cstdint>
#include <functional>
#include <string>

#include "shared/cab/CabArchive.h"

namespace tl {

struct CabWalkResult {
  bool ok = true;
  int32_t errorCode = 0;  // Windows error number: 2 not found, 5 access denied, 13 invalid data ...
  std::string message;    // English detail; empty when ok
};

// What to do with one file of the cabinet.
struct CabFileAnswer {
  enum class Kind { Skip, Extract, Stop } kind = Kind::Skip;
  // With Extract: where the file goes, relative to the walk's base folder ("/" separates
  // folders). It must be a safe name (IsSafeCabName); missing folders on the way are created.
  std::string relativeTarget;
};

// decide: asked for each file, in the order of the data inside the cabinet (for gcab-made
// cabinets the stored order). done: told after a file was written whole; a false answer ends
// the walk with the error it set through its argument (a Windows error number).
using CabDecide = std::function<CabFileAnswer(const CabEntry& entry)>;
using CabDone = std::function<bool(const CabEntry& entry, const std::string& relativeTarget, int32_t& errorCode)>;

// Walks cabPath, writing the files decide picks below baseFolder. On a failure the file being
// written is removed again; files done before it stay (the caller decides what they mean).
CabWalkResult WalkCabinet(const std::string& cabPath, const std::string& baseFolder, const CabDecide& decide,
                          const CabDone& done);

// Whether relative (a safe name) can be written below baseFolder: it fits the file system's
// limits (111 when not), every folder on the way that exists is a real folder and no link (3),
// and the place itself is no folder (5).
CabWalkResult CheckCabTarget(const std::string& baseFolder, const std::string& relative);

// The Windows error number for a C library errno value (ENOENT 2, EACCES 5, ENOSPC 112 ...);
// 0 stays 0, and one without an equivalent gives 31 (a device that is not functioning).
int32_t CabSystemError(int err);

}  // namespace tl
