#pragma once
// Text of the tests as QString: the sources are UTF-8.
#include <QString>

inline QString Q(const char* s) { return QString::fromUtf8(s); }
