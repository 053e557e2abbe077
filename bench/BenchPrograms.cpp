// The program of the benchmarks that have a main of their own. Each is started through a link
// named after it (bench_sample runs the record-sample benchmark) or as `tl_benchmarks NAME [ARGS]`;
// its main, renamed tl_bench_main_NAME when its source is compiled, gets the arguments as if it
// were a program of its own.
#include <cstdio>
#include <cstring>
#include <string>

#define TL_BENCH(name) int tl_bench_main_##name(int argc, char** argv);
#include "BenchPrograms.inc"
#undef TL_BENCH

namespace {

struct BenchProgram {
  const char* name;
  int (*main)(int, char**);
};

constexpr BenchProgram kPrograms[] = {
#define TL_BENCH(name) {#name, &tl_bench_main_##name},
#include "BenchPrograms.inc"
#undef TL_BENCH
};

// The benchmark a program name stands for: "bench_sample", a path ending in it, or "sample".
const BenchProgram* Find(const char* called) {
  const char* slash = std::strrchr(called, '/');
  std::string name = slash ? slash + 1 : called;
  if (name.rfind("bench_", 0) == 0) name.erase(0, 6);
  for (const BenchProgram& p : kPrograms)
    if (name == p.name) return &p;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (const BenchProgram* p = Find(argv[0])) return p->main(argc, argv);
  if (argc > 1) {
    if (const BenchProgram* p = Find(argv[1])) return p->main(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "usage: tl_benchmarks NAME [ARGS], or a link bench_NAME to it; the names:\n");
  for (const BenchProgram& p : kPrograms) std::fprintf(stderr, "  %s\n", p.name);
  return 2;
}
