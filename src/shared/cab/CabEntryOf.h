#pragma once
// What the cabinet readers (CabArchive.cpp, CabStream.cpp) tell of a file of a loaded cabinet.

#include "shared/cab/CabArchive.h"

#include <libgcab.h>

namespace tl {

// The file's name, size, attributes and stored time. The library hands the stored fields back as
// a UTC value without converting them, so the fields read here are the stored wall-clock time.
// An impossible stored date gives no value.
CabEntry CabEntryOf(GCabFile* file);

}  // namespace tl
