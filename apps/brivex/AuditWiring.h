#pragma once

namespace tl {

// Makes the program's audit-trail object, installs it as the trail the data routines record
// through, and has every database opened in a main window take it over (and a closed one let go
// of it). Run once at start-up, before the first window opens a database.
void WireAuditTrail();

}  // namespace tl
