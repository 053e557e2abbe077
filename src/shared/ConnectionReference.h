#pragma once
// Tells a connection reference (a connection string or a ".udl" data-link file) from the path
// of a database file. Lives with the shared utilities so that path helpers can ask it without
// depending on the data-access library.

#include <QString>

namespace tl {

// True when a key "DSN=", "DRIVER=" or "Provider=" (letter case ignored) starts the text or follows
// a ";" - unless the text names a file that exists, or is one key whose value is a path
// ("dsn=old/w.db": a folder named "dsn=old"). A key inside a path ("/data/dsn=old/w.db") is no key.
// Otherwise a name ending in ".udl" (any case) is a connection reference unless bUdlIsFile:
// callers that treat the data-link file as a file on disk pass true. Empty text: false.
bool svIsConnectionString(const QString& text, bool bUdlIsFile);

}  // namespace tl
