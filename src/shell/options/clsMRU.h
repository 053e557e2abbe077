#pragma once
// Recent-item lists: up to 16 entries (a caption to show, a parameter to act on), newest first,
// the caption a display text (ShownReference: never a password, also as read from an older store),
// kept in a section of the per-user settings store as "n", "Caption1".."Captionn" and
// "Param1".."Paramn". The list is read once by Init and written back when the object is destroyed;
// there is no other save.
//
// Writing back keeps only entries that can still be used: a parameter naming an existing file or
// a connection reference, or a caption starting with "http" (a web page). Help pages shown in tabs
// (captions starting with "its:") are never kept. Kept entries are renumbered from 1.
//
// The process-wide lists: oMRU ("MRU", databases), oMRUMDB ("MRUMDB", data sources), oMRUDOCS
// ("MRUDOCS", documents) and oMRUWEB ("MRUWEB", web pages), created by the first main window's
// load; resetting a pointer writes that list. User-interface thread only.

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace tl {

class clsMRU {
 public:
  static constexpr int kMaxEntries = 16;

  clsMRU() = default;
  ~clsMRU();
  clsMRU(const clsMRU&) = delete;
  clsMRU& operator=(const clsMRU&) = delete;

  // Number of valid entries, 0 to 16; entries 1..Count of the arrays (index 0 is not used).
  int16_t Count = 0;
  std::array<QString, kMaxEntries + 1> Captions;
  std::array<QString, kMaxEntries + 1> Params;

  // Binds the list to section Sectn and loads it. A stored count above 16 loads 16 entries and
  // deletes the stored entries numbered above 16; a count that is not a number, or below 1, loads
  // nothing.
  void Init(const QString& Sectn);

  // Puts (caption, param) at the top. An entry with the same caption (letter case counts) is
  // removed first, its parameter dropped; a full list loses its last entry.
  void Add(const QString& caption, const QString& param);

  // Set for a list of texts rather than of things to open (the SQL Explorer's recent statements,
  // "SQLMRU"): writing back keeps every entry, whatever its parameter names.
  bool KeepEveryEntry = false;

 private:
  void Save() const;

  QString section_;
};

extern std::unique_ptr<clsMRU> oMRU;
extern std::unique_ptr<clsMRU> oMRUMDB;
extern std::unique_ptr<clsMRU> oMRUDOCS;
extern std::unique_ptr<clsMRU> oMRUWEB;

}  // namespace tl
