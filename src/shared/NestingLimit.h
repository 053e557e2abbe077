#pragma once
// The one limit on how deeply a reader of outside input may nest: parsers and translators of
// statements, scripts and expressions descend recursively, and a text nested without bound
// (thousands of "(" or "Not") would otherwise overflow the stack and end the program.
//
// Every recursive reader counts its levels with a NestingDepth and refuses a deeper text with a
// clear error. The count stops at kMaxNestingDepth levels (as deep as SQLite itself lets an
// expression nest), and earlier when the calling thread's stack is nearly used up, so a thread
// with a small stack or a build with large frames (sanitizers, no optimisation) is safe too.

#include <QString>

#include <cstddef>

namespace tl {

inline constexpr int kMaxNestingDepth = 1000;

// True when the calling thread has less than reserveBytes of stack left below the caller.
bool StackNearlyExhausted(std::size_t reserveBytes = 256 * 1024);

class NestingDepth {
 public:
  explicit NestingDepth(int limit = kMaxNestingDepth) : limit_(limit) {}

  // One level deeper; false (and nothing counted) when that would pass the limit or the stack
  // is nearly used up.
  bool Enter();
  void Leave() { --depth_; }
  int Depth() const { return depth_; }
  int Limit() const { return limit_; }

 private:
  int depth_ = 0;
  int limit_;
};

// The error a reader gives for a text nested too deeply; what names the text ("The statement").
QString NestingTooDeepMessage(const QString& what);

}  // namespace tl
