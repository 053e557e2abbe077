// The automation object's members of the table combination: Compare and Merge.
#include "automation/clsTallomirO.h"

#include "analysis/combine/CombineCommands.h"
#include "shared/AppGlobals.h"
#include "shell/mainwindow/DispatchGlobals.h"

namespace tl {

namespace {

using CombineArgs = std::vector<Variant>;

// A list argument as the engines read it: element i of a script array at position i, element 0
// unused (an array counted from 1 leaves it empty); a single value is a list of one.
CountFirstArray ListArg(const Variant& arg) {
  const Variant v = vbs::DefaultValue(arg);
  const VArray* a = v.IsArray() ? v.Array() : nullptr;
  if (!a) return v.IsEmpty() ? CountFirstArray{Variant()} : CountFirstArray{Variant(), v};
  if (a->bounds.size() != 1) return {Variant()};
  const int lower = a->bounds[0].first;
  const int upper = a->bounds[0].second;
  CountFirstArray list(static_cast<size_t>(std::max(0, upper) + 1));
  for (int i = std::max(lower, 0); i <= upper; ++i) list[static_cast<size_t>(i)] = a->items[static_cast<size_t>(i - lower)];
  return list;
}

bool FlagArg(const CombineArgs& a, size_t i, bool fallback) { return vbs::HasArg(a, i) ? CBool(vbs::DefaultValue(a[i])) : fallback; }
int NumberArg(const CombineArgs& a, size_t i, int fallback) { return vbs::HasArg(a, i) ? CLng(vbs::DefaultValue(a[i])) : fallback; }
QString TextArg(const CombineArgs& a, size_t i) { return CStr(vbs::DefaultValue(a[i])); }

}  // namespace

void clsTallomirO::AddCombineMembers() {
  AddMethod(QStringLiteral("Compare"), 6, 8, [this](CombineArgs& a) {
    ResultTableName.clear();
    return Variant(CompareCommand(Conn(), TextArg(a, 0), ListArg(a[1]), ListArg(a[2]), TextArg(a, 3), ListArg(a[4]),
                                  ListArg(a[5]), FlagArg(a, 6, true), FlagArg(a, 7, true)));
  });
  AddMethod(QStringLiteral("Merge"), 6, 15, [this](CombineArgs& a) {
    ResultTableName.clear();
    MergeOptions o;
    o.bTable1Matches = FlagArg(a, 6, true);
    o.bTable1NonMatched = FlagArg(a, 7, true);
    o.bFullOuter = FlagArg(a, 8, false);
    o.SensyLower = NumberArg(a, 9, -1);
    o.SensyUpper = NumberArg(a, 10, -1);
    o.MaxMatches = NumberArg(a, 11, -1);
    o.bXLS = FlagArg(a, 12, true);
    o.bTable = FlagArg(a, 13, true);
    o.bQuery = FlagArg(a, 14, false);
    o.bTestSet = InsideTestSet();
    return Variant(MergeCommand(Conn(), TextArg(a, 0), ListArg(a[1]), ListArg(a[2]), TextArg(a, 3), ListArg(a[4]),
                                ListArg(a[5]), o));
  });
}

}  // namespace tl
