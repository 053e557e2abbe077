#pragma once
// The back-stop of a stop asked for by a signal (SIGINT, SIGTERM, SIGHUP). The program ends on such a
// signal by stopping what runs and closing its windows and database (apps/brivex/main.cpp); that
// needs the user-interface thread to come back to its events. A call that never returns (a driver
// waiting on a server that answers nothing, a cancel the server never hears) would keep it away
// for ever, and a scheduler would find the process still there.
//
// So a thread of its own watches the program once a signal has come: the user-interface thread
// beats (NoteMainThreadAlive) with every event it delivers. When it has not beaten for
// kStopStallMs before its windows and databases are closed (NoteProgramEnding: what is left then
// releases process-wide objects, such as the web engine, which may take a while without events),
// or the program has not ended kStopWholeMs after the signal, the watchdog writes its line to the trace log and the error stream
// (WriteFatalTraceLine) and ends the process at once with the status the signal gives
// (128 + its number), as a kill would end it: the work files of the files being written are
// removed first (shared/WorkFile.h), nothing more is written, and every table stays as it was or
// whole (the database engine's journal sees to that).

namespace tl {

inline constexpr int kStopStallMs = 1000;
inline constexpr int kStopWholeMs = 10000;

// Starts the watchdog's thread, which sleeps until a signal arms it (once, early in main; again
// is harmless).
void InstallStopWatchdog();

// The signal sig asked the program to stop: the watchdog wakes. Safe in a signal handler; only the
// first call counts.
void ArmStopWatchdog(int sig);

// A second stop signal (sig) came: the program ends at once, as a kill would end it. The work files
// being written are removed, one line goes to the trace log and the error stream
// (WriteFatalTraceLine):
//   "<stamp> SIGTERM: a second stop signal; the program ends at once, as a kill would end it"
// and the signal's default action ends the process (its status says the signal). Safe in a
// signal handler.
void EndOnSecondSignal(int sig);

// The user-interface thread is at work: delivering an event, or ending the program step by step.
// Cheap (one atomic increment); any thread may call it.
void NoteMainThreadAlive();

// The program's windows and databases are closed; what is left of its end is bounded by
// kStopWholeMs alone.
void NoteProgramEnding();

}  // namespace tl
