#pragma once
// Mail-merge templates: documents named "mdt" + name + ".odt", shipped in the program folder
// (read-only once installed) and made by the user in the user's data folder.

#include "mailmerge/MergeChoice.h"

#include <QString>

#include <vector>

namespace tl::mm {

struct MergeTemplate {
  QString name;  // as the user sees it: no prefix, no extension
  QString path;  // the file's real path
  bool user = false;
};

// The template name of a file name: "mdt" and ".odt" stripped once each, in any letter case; an
// empty text for a file name that is not a template's.
QString TemplateNameOf(const QString& fileName);
// The folder of the user's own templates (made when missing).
QString UserTemplateFolder();
// Every template: the program folder's first, then the user's, each in name order.
std::vector<MergeTemplate> ListMergeTemplates();
// Where a new template of that name is made.
QString NewTemplatePath(const QString& name);

}  // namespace tl::mm
