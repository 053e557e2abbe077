#pragma once
// A blocking call on a thread of its own that its waiter may stop waiting for: a log-in to a
// server, a statement's execution and the cancel sent after it, a workbook's save. The waiter
// waits in steps (WaitFor) and keeps its window alive between them; when it gives up on the call
// (Abandon), the call is not interrupted (a library call cannot be), and what the call holds is
// released on its own thread once it returns (the release function given at the start).
//
// One policy for the program's end: a call still inside its library then (given up on, or never
// waited for) must not see that library's process-wide state torn down under it by the exit
// handlers (a driver's TLS library freeing what the call's thread still holds). EndProgram
// therefore ends the process with _exit, after flushing the standard streams, whenever such a call
// is inside; otherwise it returns and the program ends as usual.

#include <chrono>
#include <functional>
#include <memory>

namespace tl {

class AbandonableCall {
 public:
  // Starts call on a thread of its own; release runs on that thread after call has returned, when
  // the waiter has given up on the call by then (Abandon). Null when no thread could be had (the
  // caller then runs the call itself).
  static std::shared_ptr<AbandonableCall> Start(std::function<void()> call, std::function<void()> release = {});

  ~AbandonableCall();
  AbandonableCall(const AbandonableCall&) = delete;
  AbandonableCall& operator=(const AbandonableCall&) = delete;

  // Waits at most timeout for the call to return; true when it has.
  bool WaitFor(std::chrono::milliseconds timeout);
  bool Done();
  // The waiter gives up: true when the call still runs (its thread then runs the release once it
  // returns); false when it had returned already (nothing is released: what it holds is the
  // waiter's as before).
  bool Abandon();

 private:
  AbandonableCall();
  struct State;
  std::shared_ptr<State> state_;
};

// How many calls started through AbandonableCall have not returned yet, waited for or not.
int CallsStillInside();

// The program's orderly close is over: when a call is still inside a library (CallsStillInside),
// the standard streams are flushed and the process ends with _exit(status), so that no library is
// torn down under that call; otherwise this returns and the caller ends as usual.
void EndProgram(int status);

}  // namespace tl
