#include "shell/help/modHelp.h"

#include "shared/AppGlobals.h"
#include "shared/Paths.h"
#include "shell/help/HTMLHelp.h"
#include "shell/startup/ShellGlobals.h"

namespace tl {

Variant CurrentHelpContext;
HelpTopicRow HelpTopicMap[5];
int HelpTopicCount = 0;

void SetHelpContext(const Variant& context) { CurrentHelpContext = context; }

void BuildHelpTopicMap() {
  // The five import commands of File > Import share one page; the Access import wizard (20265)
  // keeps its own.
  static const char* const kContexts[5] = {"20245.html", "20250.html", "20255.html", "20260.html", "20270.html"};
  HelpTopicCount = 5;
  for (int i = 0; i < 5; ++i) {
    HelpTopicMap[i].context = QString::fromLatin1(kContexts[i]);
    HelpTopicMap[i].topic = QStringLiteral("1048.html");
  }
}

Variant LookupHelpTopic(const Variant& context) {
  if (HelpTopicCount == 0) BuildHelpTopicMap();
  // Compared as whole texts with letter case counting: "20245.HTML" keeps its own page.
  if (!context.IsString()) return context;
  const QString text = context.ToString();
  for (int i = 0; i < HelpTopicCount; ++i) {
    if (HelpTopicMap[i].context == text) return Variant(HelpTopicMap[i].topic);
  }
  return context;
}

QString HelpFilePathForTopics() { return JoinPath(ProgramFolder, HelpFileName); }

void EnsureHTMLHelp() {
  if (!oHTMLHelp) oHTMLHelp = std::make_shared<HTMLHelp>();
}

void ShowHelpTopic(const Variant& topic) {
  EnsureHTMLHelp();
  oHTMLHelp->setCHMFile(HelpFilePathForTopics());
  // Empty compares equal to "" as well; Null does not.
  const bool useContext = topic.IsEmpty() || (topic.IsString() && topic.ToString().isEmpty());
  const Variant page = useContext ? LookupHelpTopic(CurrentHelpContext) : topic;
  oHTMLHelp->setHHTopicURL(page.ToString());
  oHTMLHelp->HHDisplayTopicURL(nullptr);
}

void ShowHelpContents() {
  EnsureHTMLHelp();
  oHTMLHelp->setCHMFile(HelpFilePathForTopics());
  oHTMLHelp->HHDisplayContents(nullptr);
}

void SetCurrentHelpPage(const Variant& page) { Q_UNUSED(page); }

}  // namespace tl
