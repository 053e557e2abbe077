#pragma once
// Tells a connection reference (a connection string or a ".udl" data-link file) from the path
// of a database file. Lives with the shared utilities so that path helpers can ask it without
// depending on the data-access library.

#include <QString>

namespace tl {

// True when text holds "DSN=", "DRIVER=" or "Provider=" anywhere (letter case ignored; a file
// path that happens to contain "dsn=" counts too). Otherwise a name ending in ".udl" (any case)
// is a connection reference unless bUdlIsFile: callers that treat the data-link file as a file
// on disk pass true. Empty text: false.
bool svIsConnectionString(const QString& text, bool bUdlIsFile);

}  // namespace tl
