#pragma once
// The one road to the help file: the help context of the command being run, the few contexts
// that share a topic page, and showing a topic or the table of contents through oHTMLHelp.
//
// A command's help context is its id in decimal followed by ".html" ("20205.html"); it is set by
// the command dispatcher before the command's own handler runs and stays until the next command,
// so a dialog's Help button shows the page of the command that opened the dialog.
//
// User-interface thread only.

#include "shared/Variant.h"

#include <QString>

namespace tl {

// Help context of the last command dispatched through the command bars; Empty until the first.
extern Variant CurrentHelpContext;

// Rows of contexts that share a topic page: (context, topic). The five import commands of the
// File > Import menu show one page, "1048.html".
struct HelpTopicRow {
  QString context;
  QString topic;
};
extern HelpTopicRow HelpTopicMap[5];
extern int HelpTopicCount;

// Stores a copy of context as CurrentHelpContext; no check of any kind.
void SetHelpContext(const Variant& context);

// Fills HelpTopicMap and sets HelpTopicCount to 5. Start-up calls it once; the lookups call it
// themselves when it has not run yet, so help works in a window made without start-up.
void BuildHelpTopicMap();

// The topic of the first row whose context equals context exactly (letter case counts);
// context itself when no row matches.
Variant LookupHelpTopic(const Variant& context);

// Opens the help file (ProgramFolder joined with HelpFileName, built anew on each call) at a
// topic page. "" shows the page of the current help context (through the map); any other topic is
// shown as it is, without lookup.
void ShowHelpTopic(const Variant& topic);

// Opens the help file at its table of contents; the help context plays no part.
void ShowHelpContents();

// Accepts a page name and does nothing: which page a window says it is on has no effect on the
// topic shown.
void SetCurrentHelpPage(const Variant& page);

// The help file path the Help buttons and Help > Help use: the program folder, never the copy in
// the user's documents folder.
QString HelpFilePathForTopics();

// Makes oHTMLHelp when there is none (start-up makes it; windows made in tests may not have it).
void EnsureHTMLHelp();

}  // namespace tl
