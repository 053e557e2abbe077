// The sampling commands as members of the automation object `tlm`, with the defaults of its
// member list, and the Sampling dialog filed by name.
#include "brivex/SampleWiring.h"

#include "analysis/sample/AttributeSample.h"
#include "analysis/sample/clsMUS.h"
#include "analysis/sample/modSample.h"
#include "analysis/sample/ui/SampleForms.h"
#include "automation/clsTallomirO.h"
#include "automation/vbscript/Dispatch.h"
#include "shell/mainwindow/DispatchGlobals.h"

namespace tl {

namespace {

using Args = std::vector<Variant>;

QString Text(const Args& a, size_t i) { return vbs::HasArg(a, i) ? CStr(vbs::DefaultValue(a[i])) : QString(); }
bool Flag(const Args& a, size_t i, bool fallback) { return vbs::HasArg(a, i) ? CBool(vbs::DefaultValue(a[i])) : fallback; }
// A number argument; a value that is not numeric raises the script's type mismatch.
double Number(const Args& a, size_t i) { return vbs::HasArg(a, i) ? CDbl(vbs::DefaultValue(a[i])) : 0.0; }

void AddSampleMembers() {
  // The command members clear the name of the last result first; the engines work on the main
  // window's connection.
  clsTallomirO::RegisterMember(QStringLiteral("Sample"), 4, 6, [](Args& a) {
    ResultTableName.clear();
    return Variant(SampleRecords(Text(a, 0), Number(a, 1), Text(a, 2), Number(a, 3), Flag(a, 4, true), Flag(a, 5, true)));
  });
  clsTallomirO::RegisterMember(QStringLiteral("MUSample"), 4, 8, [](Args& a) {
    ResultTableName.clear();
    return Variant(MonetaryUnitSample(Text(a, 0), Text(a, 1), Number(a, 2), Number(a, 3), Flag(a, 4, true), Text(a, 5),
                                      Flag(a, 6, true), Flag(a, 7, true)));
  });
  clsTallomirO::RegisterMember(QStringLiteral("MUSampleEvaluate"), 5, 7, [](Args& a) {
    ResultTableName.clear();
    return Variant(EvaluateMonetarySample(Text(a, 0), Text(a, 1), Text(a, 2), Number(a, 3), Number(a, 4), Flag(a, 5, true),
                                          Flag(a, 6, true)));
  });
  clsTallomirO::RegisterMember(QStringLiteral("MUSamplingInterval"), 3, 3, [](Args& a) {
    clsMUS mus;
    return Variant(mus.CalculateSamplingInterval(Number(a, 0), Number(a, 1), Number(a, 2)));
  });
  clsTallomirO::RegisterMember(QStringLiteral("MUBasicPrecision"), 3, 3, [](Args& a) {
    clsMUS mus;
    (void)mus.CalculateSamplingInterval(Number(a, 0), Number(a, 1), Number(a, 2));
    return mus.BasicPrecision();
  });
  clsTallomirO::RegisterMember(QStringLiteral("SampleSize"), 3, 3, [](Args& a) {
    return Variant(AttributeSampleSize(Number(a, 0), Number(a, 1), Number(a, 2)));
  });
}

}  // namespace

void WireSampling() {
  InstallSampleForms();
  AddSampleMembers();
}

}  // namespace tl
