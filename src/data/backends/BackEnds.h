#pragma once
// The back-ends the program is built with, by their dbType label. The registry starts from this
// table, so that every back-end is part of any program that links the data layer (a back-end
// that only registered itself from its own file would be left out of a static link when nothing
// else refers to that file).

#include "data/backends/DBIConnections.h"

#include <QString>

#include <map>

namespace tl {

std::map<QString, clsDBIConnections::BackEndFactory> BuiltInBackEnds();

}  // namespace tl
