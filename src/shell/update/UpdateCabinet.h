#pragma once
// The check a downloaded update cabinet must pass before the updater may run on it: the file is
// as long as the update page said (when it said a size), and it is a cabinet whose every entry
// unpacks whole (checksums and decompression included), with only names that stay inside the
// folder it is unpacked to. The trial unpacking goes to a scratch folder that is removed again;
// nothing of the installed program is touched.
//
// The cabinet library's glib headers stay out of here (shared/cab/CabArchive.h is free of them).

#include <QString>

#include <cstdint>

namespace tl {

struct CabinetCheck {
  bool ok = false;
  QString problem;  // English, for the trace log; empty when ok
};

// statedSize 0 or less: the page gave no size, and only the cabinet itself is checked.
// scratchParent: a folder in which a scratch folder may be made (the temporary folder).
CabinetCheck CheckUpdateCabinet(const QString& cabPath, int64_t statedSize, const QString& scratchParent);

}  // namespace tl
