/*
 * Runs a function on a detached thread that shares one State with the waiter's handle. Under its
 * mutex the thread sets done and the waiter sets abandoned; whichever comes first decides who
 * cleans up. A process-wide count of these threads tells EndProgram whether it may return.
 */
#include "shared/AbandonableCall.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace tl {

namespace {
std::atomic<int> g_inside{0};
}  // namespace

struct AbandonableCall::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  bool abandoned = false;
  std::function<void()> call;
  std::function<void()> release;
};

AbandonableCall::AbandonableCall() : state_(std::make_shared<State>()) {}

AbandonableCall::~AbandonableCall() = default;

std::shared_ptr<AbandonableCall> AbandonableCall::Start(std::function<void()> call, std::function<void()> release) {
  std::shared_ptr<AbandonableCall> self(new AbandonableCall());
  self->state_->call = std::move(call);
  self->state_->release = std::move(release);
  // Counted before the thread exists, so a quick call cannot decrement first; a failed start takes
  // it back.
  g_inside.fetch_add(1);
  try {
    // Capturing state, not self, lets the waiter drop its handle while the call runs.
    std::thread([state = self->state_] {
      // The call must not throw: an exception leaving a thread terminates the process.
      state->call();
      bool abandoned = false;
      {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        // Read under the lock that sets done, so a successful Abandon is always seen here.
        abandoned = state->abandoned;
      }
      state->changed.notify_all();
      if (abandoned && state->release) state->release();
      // Captured objects are destroyed before the count falls, even if the handle lives on.
      state->call = nullptr;
      state->release = nullptr;
      g_inside.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    g_inside.fetch_sub(1);
    return nullptr;
  }
  return self;
}

bool AbandonableCall::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [this] { return state_->done; });
}

bool AbandonableCall::Done() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->done;
}

bool AbandonableCall::Abandon() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->done) return false;
  state_->abandoned = true;
  return true;
}

int CallsStillInside() { return g_inside.load(); }

void EndProgram(int status) {
  if (g_inside.load() == 0) return;
  // _exit flushes no buffers itself.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace tl
