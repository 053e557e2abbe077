#pragma once
// The running test set as the engines below the automation object see it. The automation
// object's testSet holds it while a test set runs (Nothing otherwise); since the engines may not
// include the automation object, it hands them that value through a source it installs here.

#include "shared/Variant.h"

#include <QString>

#include <functional>
#include <memory>

namespace tl {

// A test set's texts that the engines write into their output.
class clsTestSet : public DispatchObject {
 public:
  QString setCategory;     // the category: names the sheet of a test's worksheet output
  QString SetDescription;  // the description, several lines
  QString TypeName() const override { return QStringLiteral("clsTestSet"); }
};

// Where the engines read the automation object's testSet; returns the previous source. Without a
// source no test set runs.
using TestSetSource = std::function<Variant()>;
TestSetSource SetTestSetSource(TestSetSource source);

// True while the automation object's testSet is set: an object, or any value but Empty.
bool InTestSetMode();
// The running test set's texts; null outside test-set mode or when testSet holds no clsTestSet.
std::shared_ptr<clsTestSet> RunningTestSet();

}  // namespace tl
