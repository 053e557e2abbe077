#pragma once
// The automation object `tlm` as the program makes it once every member is registered, put in
// place for one test and the previous one put back when it goes. The object an earlier test left
// behind may lack members registered since: the last main window's unload lets go of oTallomirO,
// and a registration reaches only the object held there.
//
// For test binaries built with tl_add_test(... PROGRAM ...).

#include <memory>

#include "automation/ScriptHost.h"
#include "automation/clsTallomirO.h"
#include "shell/startup/ShellGlobals.h"

namespace tltest {

class FreshAutomationObject {
 public:
  FreshAutomationObject() : previousObject_(tl::AutomationObject()), previousTlm_(tl::oTallomirO) {
    tl::oTallomirO = std::make_shared<tl::clsTallomirO>();
    tl::SetAutomationObject(tl::oTallomirO);
  }
  ~FreshAutomationObject() {
    tl::SetAutomationObject(previousObject_);
    tl::oTallomirO = previousTlm_;
  }
  FreshAutomationObject(const FreshAutomationObject&) = delete;
  FreshAutomationObject& operator=(const FreshAutomationObject&) = delete;

 private:
  std::shared_ptr<tl::vbs::ScriptObject> previousObject_;
  std::shared_ptr<tl::clsTallomirO> previousTlm_;
};

}  // namespace tltest
