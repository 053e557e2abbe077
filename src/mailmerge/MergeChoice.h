#pragma once
// What the mail-merge dialogs leave for their callers, which are not all allowed to see the
// dialogs themselves (the workspace opens them by name).

#include <QString>

namespace tl::mm {

// The path the template chooser or the new-document dialog leaves: a template's path,
// "@templates" for a request for the template manager, or empty.
extern QString MergeTemplateResult;

}  // namespace tl::mm
