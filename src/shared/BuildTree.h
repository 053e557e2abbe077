#pragma once
// What a program run from its build tree (not installed) finds there: the data folder the build
// gathered, the legacy workbook reader and the modules it made. These are absolute
// paths of the build, compiled into this one small file alone, so that every other file compiles
// the same in a clone in another folder and comes from the compiler cache there.
#include <QString>

namespace tl {

// The build tree's data folder; empty when the program was built without one.
QString BuildTreeDataFolder();

// The legacy workbook reader (xlsread) of the build tree; empty when none was built.
QString BuildTreeLegacyReader();

// The web engine module (libtl_web_engine.so) of the build tree; empty when none was built.
QString BuildTreeWebEngineModule();

// The network module (libtl_network.so) of the build tree; empty when none was built.
QString BuildTreeNetworkModule();

}  // namespace tl
