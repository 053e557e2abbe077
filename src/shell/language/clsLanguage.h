#pragma once
// The language database and the program's message texts.
//
// Every text the program shows is fetched by a message id with its English default written at the
// call site (GetMessageText in shared/AppGlobals.h). The translations live in the SQLite file
// "brivex-language.db" in the program folder, tables Languages, Messages, Dialogs and Menus; the
// columns of a language are found by the lower-case language code as a prefix ("deMessage",
// "deCaption"), English having the empty prefix ("Message", "Caption"). English is built in: a
// missing or unreadable database leaves the whole program usable with its English defaults.
//
// One instance lives for the whole run in oLanguage; creating any clsLanguage makes GetMessageText
// look its texts up through oLanguage (nothing before that, and nothing while oLanguage is null).
// The database is opened read-only and stays open while the object lives. User-interface thread only.
//
// Forms: a control is found by its objectName among the form's descendants (widgets, actions and
// menus); element i of a control array is named as the array followed by "(i)", "optionsFrame(1)".
// A control takes a caption when it is a label, a button, a check box or an option button (text),
// a group box or a menu (title), an action (text), or any object with a Qt property "Caption".

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <memory>

#include "shared/Variant.h"

class QWidget;

namespace tl {

namespace ado {
class Connection;
}

// The language database's file name in the program folder.
inline constexpr char kLanguageDatabaseFile[] = "brivex-language.db";

// ---- File names per language ----
// Two spellings of the language stand in file names. The column prefix (lPrefix) is empty for
// English and otherwise the code in lower case: help file, sample database. The program data file
// takes the code as the settings hold it, letter case unchanged, and empty only for exactly "EN".

// "" when lang is exactly "EN" (letter case counts: "en" is not English), else lang in lower case.
QString LanguagePrefix(const QString& lang);
// "brivex" + the code as stored + ".dat": brivexDE.dat for "DE", brivexen.dat for "en".
QString ProgramDataFileName(const QString& lang);
// "brivex" + prefix + ".chm".
QString HelpFileNameFor(const QString& lPrefix);
// "Tallomir" + prefix + ".db" (the shipped sample database).
QString SampleDatabaseNameFor(const QString& lPrefix);

// The objectName of element index of the control array name: "name(index)".
QString ControlArrayElementName(const QString& name, int index);

// The program's icon, which every form shows in its title bar (set by LocalizeForm). Drawn, not
// loaded, so it is there even when the program folder is incomplete. Needs a QGuiApplication.
QIcon ProgramIcon();

class clsLanguage {
 public:
  clsLanguage();
  ~clsLanguage();
  clsLanguage(const clsLanguage&) = delete;
  clsLanguage& operator=(const clsLanguage&) = delete;

  // Open read-only connection to the language database, kept while the object lives.
  std::shared_ptr<ado::Connection> oConn;
  // Texts of the current language keyed by the id as decimal text ("488"), already cleaned.
  QHash<QString, QString> Messages;
  // "code=description" per offered language; the first entry is always "EN=English".
  QStringList Languages;
  // Current language code, as given to SetLanguage.
  QString Language;
  // Column prefix of the current language: empty for "EN", else the code in lower case.
  QString lPrefix;

  // Opens the database at mdb (read-only), lists its languages and selects lang. False when the
  // database or its Languages table cannot be read: then no language is selected, lPrefix stays
  // empty, every text keeps its English default, and LastErrorText / LastErrorNumber
  // (data/DataAccess.h) tell why.
  bool Init(const QString& mdb, const QString& lang);

  // Makes lang the current language and reloads Messages.
  void SetLanguage(const QString& lang);

  // The text of message key (a number or its decimal text); empty when there is none.
  QString MessageText(const Variant& key) const;

  // Refills Messages for the current prefix: each row's own-language text, else its English text;
  // rows with neither are left out (their callers show the default); the first row of an id wins.
  // Every "_" becomes a blank and every one-character ellipsis three full stops.
  void LoadMessages();

  // Sets the captions of frm's menu items listed in Menus under MenuName (ellipsis cleaned,
  // underscores kept). Rows naming no item of frm, or with an empty caption, change nothing.
  void LoadMenuCaptions(QWidget* frm, const QString& MenuName);

  // Gives frm the program icon, then, unless the language is "EN", the captions of its rows in
  // Dialogs: "svCaption" is the window title; MessageID > 0 takes that message's text; else the
  // language's Caption column as stored. Empty captions, unknown controls and controls without a
  // caption change nothing. Tool tips and other texts are not touched.
  void LocalizeForm(QWidget* frm);
};

// The program's language object; created and initialised by start-up, null before.
extern std::unique_ptr<clsLanguage> oLanguage;

}  // namespace tl
