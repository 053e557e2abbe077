#include "shared/AbandonableCall.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A call that blocks until the test lets it go.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void Wait() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [this] { return open; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(m);
      open = true;
    }
    cv.notify_all();
  }
};

// Waited for, a call gives its result to its waiter and releases nothing; given up on while it
// runs, its thread releases what it holds once it returns; given up on after it returned, nothing
// is released (what it holds is the waiter's). The calls still inside are counted throughout.
TEST(AbandonableCall, TheWaiterOrTheCallsThreadReleasesWhatTheCallHolds) {
  struct Case {
    const char* label;
    bool abandon;      // the waiter gives up
    bool doneBefore;   // the call has returned when the waiter gives up
    bool released;     // the release runs
  };
  const Case cases[] = {
      {"waited for", false, false, false},
      {"given up on while it runs", true, false, true},
      {"given up on once it returned", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int before = tl::CallsStillInside();
    auto gate = std::make_shared<Gate>();
    auto released = std::make_shared<std::atomic<bool>>(false);
    auto releasedSeen = std::make_shared<Gate>();
    auto call = tl::AbandonableCall::Start([gate] { gate->Wait(); },
                                           [released, releasedSeen] {
                                             *released = true;
                                             releasedSeen->Open();
                                           });
    ASSERT_TRUE(call);
    EXPECT_FALSE(call->WaitFor(50ms));
    EXPECT_EQ(tl::CallsStillInside(), before + 1);
    if (c.doneBefore) {
      gate->Open();
      EXPECT_TRUE(call->WaitFor(10s));
    }
    if (c.abandon) EXPECT_EQ(call->Abandon(), !c.doneBefore);
    if (!c.doneBefore) gate->Open();
    if (c.released) {
      releasedSeen->Wait();
    } else {
      EXPECT_TRUE(call->WaitFor(10s));
    }
    // The thread is out of the call once it has released; the count follows at once after.
    for (int i = 0; i < 1000 && tl::CallsStillInside() != before; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(tl::CallsStillInside(), before);
    EXPECT_EQ(released->load(), c.released);
  }
}

// The program's end: with a call still inside, EndProgram ends the process with the status given,
// its standard streams flushed, and no exit handler runs; with none inside it returns.
TEST(AbandonableCall, TheProgramEndsWithExitWhileACallIsInside) {
  for (const bool inside : {true, false}) {
    SCOPED_TRACE(inside ? "a call inside" : "no call inside");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      std::atexit([] { std::fputs("exit handlers ran\n", stdout); });
      if (inside) {
        auto call = tl::AbandonableCall::Start([] { std::this_thread::sleep_for(60s); });
        call->Abandon();
      }
      std::fputs("written before the end", stdout);  // buffered: the flush must write it
      tl::EndProgram(5);
      std::exit(6);
    }
    ::close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), inside ? 5 : 6);
    EXPECT_NE(text.find("written before the end"), std::string::npos) << text;
    EXPECT_EQ(text.find("exit handlers ran") != std::string::npos, !inside) << text;
  }
}

}  // namespace
