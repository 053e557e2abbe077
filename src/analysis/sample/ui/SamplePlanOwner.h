#pragma once
// What the planners hand back to the dialog that opened them: the sampling interval and the
// sample size as the planner shows them (thousands separators included; the owner reads them
// back as amounts).

#include <QString>

namespace tl {

class SamplePlanOwner {
 public:
  virtual ~SamplePlanOwner() = default;
  virtual void SetPlannedInterval(const QString& text) = 0;
  virtual void SetPlannedSampleSize(const QString& text) = 0;
};

}  // namespace tl
