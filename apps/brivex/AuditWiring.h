#pragma once

namespace tl {

// Makes the program's audit-trail object, installs it as the trail the data routines record
// through, and has every database opened in a main window take it over (and a closed one let go
// of it). Run once at start-up, before the first window opens a database.
void WireAuditTrail();

// The lineage grid's commands of a main window: Copy To Clipboard (the lineage of the current
// tab's table as text) and Show In New Window (its audit-trail window).
void RegisterAuditMenuHandlers();

}  // namespace tl
