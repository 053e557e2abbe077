#pragma once
// The classes scripts create by name with CreateObject ("Tallomir.clsFileSystem"): each
// subsystem that offers one registers its factory at start-up. A name nobody registered raises
// error 429, "ActiveX component can't create object", as before.

#include "shared/Variant.h"

#include <QString>

#include <functional>
#include <memory>

namespace tl::vbs {

using CreatableFactory = std::function<std::shared_ptr<DispatchObject>()>;

// Registers (or, with an empty factory, removes) the class created under progId; letter case is
// ignored, as CreateObject ignores it.
void RegisterCreatableObject(const QString& progId, CreatableFactory factory);

}  // namespace tl::vbs
