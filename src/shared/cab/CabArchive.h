#pragma once
// src/shared/cab (tl_cab, no Qt): whole cabinets made, listed and unpacked (here), and a cabinet
// walked file by file with the caller deciding each file's place (CabStream.h, the updater's).
//
// Microsoft cabinet files (".cab") over libgcab: make one from files on disk, list what one holds,
// unpack it into a folder. The database archive builds on it.
//
// Kept free of Qt on purpose: glib's headers use "signals" as an identifier, which Qt defines as a
// macro, so the two never meet in one translation unit. Paths and names are bytes as the file
// system takes them (UTF-8 here). Failures come back as a message, never as an exception.
//
// Safety rules every caller relies on:
//  - making a cabinet never writes over one of its own source files: the cabinet is written to a
//    temporary file beside the target and renamed into place only when it is complete;
//  - unpacking never writes outside the chosen folder: a name that is absolute, carries a drive
//    letter or climbs with ".." refuses the whole request before anything is written;
//  - unpacking goes to a hidden work folder first and moves into place only when every entry
//    came out whole, so an unreadable or damaged cabinet leaves the folder as it was.

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// One file to put into a cabinet: where it is read from and the name it gets inside the cabinet
// (a relative name; "\" and "/" both separate folders).
struct CabSource {
  std::string path;
  std::string name;
};

// One file inside a cabinet. The date and time are the stored fields as they are (cabinets keep
// the local wall-clock time of the file, not UTC), seconds in steps of two.
struct CabEntry {
  std::string name;          // as stored, folders separated by "\"
  bool nameIsUtf8 = false;   // the cabinet marks the name as UTF-8; otherwise it is 8-bit text
  uint32_t size = 0;         // uncompressed bytes
  int year = 1980, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  uint32_t attributes = 0;   // read-only 0x01, hidden 0x02, system 0x04, archive 0x20 ...
};

enum class CabStatus {
  Ok,
  CannotCreate,     // the temporary cabinet beside the target could not be created
  SourceProblem,    // a source cannot be read, is the target itself, or has an unusable name
  TooLarge,         // more data than one cabinet folder can address
  WriteFailed,      // writing or renaming the cabinet failed
  CannotRead,       // the cabinet is missing, is no cabinet, or its data is damaged
  UnsafeName,       // an entry would land outside the destination folder
  NoSuchEntry,      // the entry asked for is not in the cabinet
  DestinationProblem  // the destination is no folder or a file cannot be put in place
};

struct CabResult {
  CabStatus status = CabStatus::Ok;
  std::string message;  // English, for the user; empty when status is Ok
  bool ok() const { return status == CabStatus::Ok; }
};

// The most uncompressed data one cabinet folder can hold: 65535 data blocks of 32 KiB. Readers
// refuse files that reach past it, so the maker refuses them first.
constexpr uint64_t kCabMaxFolderBytes = 65535ull * 32768ull;

// Writes the cabinet cabPath holding the sources in the order given, compressed with MSZIP. Each
// entry keeps its file's modification time (local time). cabPath is replaced only on success.
// Names must be safe (see IsSafeCabName) and unique, letter case ignored, since the cabinet is
// also unpacked on file systems that ignore case.
CabResult CreateCabinet(const std::string& cabPath, const std::vector<CabSource>& sources);

// Fills entries with the cabinet's files in stored order (cleared first).
CabResult ListCabinet(const std::string& cabPath, std::vector<CabEntry>& entries);

// Unpacks every entry into folder (which must exist), creating subfolders for names that have
// them and replacing files of the same name.
CabResult ExtractCabinet(const std::string& cabPath, const std::string& folder);

// Unpacks the one entry whose stored name is entryName (exact bytes) into folder.
CabResult ExtractCabinetEntry(const std::string& cabPath, const std::string& entryName, const std::string& folder);

// True when name, unpacked below a folder, stays below it: not empty, not starting with a
// separator, no drive letter ("C:"), no ".." part, and not ending in a separator, "." or "..".
bool IsSafeCabName(const std::string& name);

}  // namespace tl
