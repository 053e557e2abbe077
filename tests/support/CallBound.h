#pragma once
// A bound on a block of a test that may never come back: a call waiting for good on a lock that a
// library left held cannot be stopped from outside, so when the block has not come back within
// its bound the test process ends, failing, with a line saying what did not come back, instead of
// hanging the run. Make it before the block; its end (the destructor) is the block's.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace tltest {

class CallBound {
 public:
  CallBound(std::chrono::seconds bound, std::string what) : what_(std::move(what)), thread_([this, bound] { Watch(bound); }) {}
  ~CallBound() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      over_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  CallBound(const CallBound&) = delete;
  CallBound& operator=(const CallBound&) = delete;

 private:
  void Watch(std::chrono::seconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, bound, [this] { return over_; })) return;
    std::fprintf(stderr, "Failure: %s did not come back within %lld s\n", what_.c_str(), static_cast<long long>(bound.count()));
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
  }

  std::string what_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool over_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace tltest
