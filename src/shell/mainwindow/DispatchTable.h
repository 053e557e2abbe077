#pragma once
// What each command id and each tag word of the main window runs, kept as data so that the
// dispatchers stay a lookup and a test can walk every entry.
//
// Command ids are the one vocabulary between the command-bar layout, the command state, the help
// pages (a command's help context is its id followed by ".html") and the automation object's
// GotoCommand: 1030 to 1078 for controls that exist only on the command bars (several repeat a
// menu command under a second id), 20205 to 21025 in steps of 5 for the menu commands. An id
// without an entry runs nothing.
//
// Most entries name a menu item ("mnuToolsOptions"): the dispatcher runs the Click handler
// registered under that name (MenuCommands.h). The rest are actions of the window itself.

#include <QString>

#include <cstdint>
#include <span>

namespace tl {

enum class CommandAction {
  MenuItem,            // the Click handler of item
  OpenRecentDatabase,  // a ribbon recent-file entry: OpenDBForm(the control's parameter text)
  WindowGallery,       // Click of mnuWinWindows with the index of the gallery's selected item
  TestSetManager,      // the test-set manager on the tag "Advanced", modeless
  ToggleGridLines,     // ShowGridLines(True)
  ChooseFont,          // ShowFont()
  ColumnLinks,         // ShowColumnLinks()
  Subtotals,           // ShowSubtotals()
};

struct CommandEntry {
  int32_t id;
  CommandAction action;
  // The menu item whose handler runs (MenuItem), or the item the action stands in for; empty
  // for actions that are no menu item's.
  const char* item;
  // The English caption that names the command; what the user is told when the command is not
  // there yet.
  const char* caption;
};

// Every entry, bar-only ids first, then the menu commands in menu order.
std::span<const CommandEntry> CommandTable();

// The entry of id; nullptr for an id no entry names.
const CommandEntry* FindCommand(int32_t id);

// A tag word of the grid context menu and of the table windows' popups, and the menu item whose
// handler it runs. "QuickStats" names no menu item: it runs the window's QuickStats.
struct ChildMenuTag {
  const char* tag;
  const char* item;
};

// The tag words in the order they are compared (exactly, letter case and blanks counting).
std::span<const ChildMenuTag> ChildMenuTags();

// The item of the first tag equal to tag; empty for a tag no entry names.
QString ChildMenuItemForTag(const QString& tag);

// One item of the grid context menu: its caption is the caption of captionItem when that is set,
// else message messageId with caption as its default; "-" is a separator with the empty tag.
struct GridPopupEntry {
  const char* captionItem;
  int messageId;
  const char* caption;
  const char* tag;
};

// Items 0 to 24 of the grid context menu.
std::span<const GridPopupEntry> GridPopupEntries();

// The caption of a command as a status text names it: without the "&" of its access key and
// without a trailing "..." ("&Open Database..." gives "Open Database").
QString PlainCaption(const QString& caption);

// The English caption of the menu item named item; empty when no entry names it.
QString MenuItemCaption(const QString& item);

// ---- Dialogs opened by name ----

// A dialog the main window's form factory knows: the name callers open it by, the form that
// answers the name (the form registry's name, FormRegistry.h; the three import names share one
// form), and the command that opens it (0 when only other code opens it), whose caption names the
// dialog when it is not part of this build.
struct FactoryForm {
  const char* name;
  const char* form;
  int32_t openedBy;
};

// The factory's names, 40 in all, in the order they are compared.
std::span<const FactoryForm> FactoryForms();

// The entry named formType, compared exactly (letter case counts); nullptr for any other name.
const FactoryForm* FindFactoryForm(const QString& formType);

}  // namespace tl
