#pragma once
// A library's own lines kept off the error stream without taking it from anybody else.
//
// The workbook library writes "[ERROR][...]" and "[WARNING]: ..." lines to stderr beside the error
// it returns; the program says the failure in its own words instead (FileFailureText,
// shared/WorkFile.h). Descriptor 2 is never moved for that: the process's stderr stream is, once
// as the program starts (before any thread), one that hands every write straight to descriptor 2
// on the writing thread, unbuffered, so that every line the program writes reaches the error
// stream (a scheduled run's log) the moment it is written, whatever ends the process next (a
// watchdog, a fatal signal, kill -9). Only a thread inside a QuietLibraryLines scope has the
// library's own lines (a write that starts "[ERROR]" or "[WARNING]") dropped; everything else it
// writes, and everything other threads write meanwhile, goes on as ever.

namespace tl {

// While the object lives, the library lines this thread writes to stderr are dropped (scopes
// nest; other threads are untouched).
class QuietLibraryLines {
 public:
  QuietLibraryLines();
  ~QuietLibraryLines();
  QuietLibraryLines(const QuietLibraryLines&) = delete;
  QuietLibraryLines& operator=(const QuietLibraryLines&) = delete;
};

// Whether stderr is the stream that drops a quiet thread's library lines (false only when the
// system could not make one: the library's lines then reach the error stream).
bool LibraryLinesFilterInstalled();

}  // namespace tl
