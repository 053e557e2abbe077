// The build's paths the benchmarks start or copy (given to this file alone; see BenchSupport.h).
#include "BenchSupport.h"

namespace tlbench {

std::string BrivexProgram() { return TL_BRIVEX_PROGRAM; }

std::string SampleDatabase() { return TL_SAMPLE_DATABASE; }

std::string StockTestSets() { return TL_STOCK_TESTSETS; }

}  // namespace tlbench
