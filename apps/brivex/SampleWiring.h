#pragma once

namespace tl {

// Installs the Sampling dialog and the automation members Sample, MUSample, MUSampleEvaluate,
// MUSamplingInterval, MUBasicPrecision and SampleSize.
void WireSampling();

}  // namespace tl
