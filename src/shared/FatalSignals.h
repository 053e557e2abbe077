#pragma once
// The last word of a program that a fault ends. A fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
// SIGILL) writes one line to the trace log while logging is on, and to the error stream:
//   "2026-12-16 07:41:59 27719.1234 Fatal signal SIGSEGV (11): the program ends"
// and then takes the action the signal had before (the default: the process ends by the signal,
// with a core where the system keeps one; under a sanitizer its report). A sanitizer that ends
// the program after its report leaves such a line too.
//
// The handler only calls write(2) on descriptors open before the fault: the trace log's is kept on
// the file each line of the log goes to (WriteTraceLog calls KeepFatalTraceFile), and dropped
// while logging is off. Nothing it does allocates, locks or formats through the C library.

#include <cstddef>

namespace tl {

// Installs the handlers (once, early in main; again is harmless).
void InstallFatalSignalTrace();

// Keeps a descriptor of its own on the file the open descriptor fd writes (the trace log just
// written), with the local time's offset from UTC for the line's stamp; fd < 0 drops the
// descriptor (the offset stays).
void KeepFatalTraceFile(int fd, long utcOffsetSeconds);

// Writes "<stamp> " + text + CR LF to the trace log (when a descriptor is kept) and the error
// stream, as the signal handler does; safe in a signal handler and while other threads run on.
void WriteFatalTraceLine(const char* text);

// Writes the n bytes at p to fd whole, through interrupted and partial writes (async-signal-safe).
void WriteAll(int fd, const char* p, std::size_t n);

}  // namespace tl
