/*
 * Checks how message texts, dialog captions, menu captions and file names follow the chosen
 * language code. The usual path is to write the fixture SQL to a new database file, put a
 * clsLanguage into the global oLanguage with Fresh(), call Init() with the file and a code, and
 * then read texts from the object or through GetMessageText(), which works by way of that global.
 * Init() has to succeed before a text other than the default can be expected; SetLanguage() then
 * switches the code on the same object. One test works on a copy of the shipped database instead,
 * and the last needs no database at all.
 */
#include "shell/language/clsLanguage.h"

#include <QAction>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "data/access/DataAccess.h"
#include "shared/AppGlobals.h"
#include "support/TestEnv.h"

using namespace tl;

namespace {

// A language database of the test's own, made with the SQLite library directly so that its rows
// (NULLs, empty texts, repeated ids, a column set per language) are exactly what each case needs.
QString MakeLanguageDb(const QString& sql) {
  const QString path = tltest::FreshDir(QStringLiteral("lang")) + QStringLiteral("/brivex-language.db");
  sqlite3* db = nullptr;
  // The checks here are EXPECT and not ASSERT because a fatal gtest assertion returns without a
  // value, which a function returning QString cannot do. A failure is recorded and the path is
  // still returned.
  EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  char* err = nullptr;
  // One transaction: a commit per row would make every test wait for the disk.
  const QByteArray script = "BEGIN;" + sql.toUtf8() + ";COMMIT;";
  // sqlite3_exec stops at the first statement that fails, so COMMIT is then not reached and
  // closing the connection drops the whole script. The file never holds half of the rows.
  const int rc = sqlite3_exec(db, script.constData(), nullptr, nullptr, &err);
  EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
  // The error text is allocated by sqlite3_exec and may be freed only after the check above has
  // printed it. On success it is null, which sqlite3_free accepts.
  sqlite3_free(err);
  sqlite3_close(db);
  return path;
}

// Messages in English ("Message"), German ("deMessage") and a lower-case "en" column, so that the
// code "en" can be told from "EN".
const char* kFixtureSql = R"sql(
CREATE TABLE Languages (Language VARCHAR(10), Description VARCHAR(50));
INSERT INTO Languages VALUES ('DE', 'Deutsch');
INSERT INTO Languages VALUES ('en', 'Lower-case English');
INSERT INTO Languages VALUES (NULL, 'No code');
INSERT INTO Languages VALUES ('FR', 'Français');

CREATE TABLE Messages (ID INTEGER, Message LONGTEXT, deMessage LONGTEXT, enMessage LONGTEXT);
INSERT INTO Messages VALUES (10, 'Ten', 'Zehn', NULL);
INSERT INTO Messages VALUES (11, 'Eleven', NULL, NULL);
INSERT INTO Messages VALUES (12, 'Twelve', '', 'twelve in en');
INSERT INTO Messages VALUES (13, NULL, NULL, NULL);
INSERT INTO Messages VALUES (14, 'First', 'Erster', NULL);
INSERT INTO Messages VALUES (14, 'Second', 'Zweiter', NULL);
INSERT INTO Messages VALUES (15, 'Save_as…' || char(133) || '_', NULL, NULL);
INSERT INTO Messages VALUES (16, '', 'Nur deutsch', NULL);

CREATE TABLE Dialogs (FormName VARCHAR(64), ControlName VARCHAR(64), ControlIndex INTEGER,
                      Caption VARCHAR(255), deCaption VARCHAR(255), MessageID INTEGER);
INSERT INTO Dialogs VALUES ('frmTest', 'svCaption', NULL, 'English title from the table', 'Prüfung', 0);
INSERT INTO Dialogs VALUES ('frmTest', 'lblName', NULL, 'English label from the table', 'Name_DE', 0);
INSERT INTO Dialogs VALUES ('frmTest', 'CMDOK', -1, NULL, 'Gut', NULL);
INSERT INTO Dialogs VALUES ('frmTest', 'fra', 1, NULL, NULL, 10);
INSERT INTO Dialogs VALUES ('frmTest', 'fra', 0, NULL, '', 0);
INSERT INTO Dialogs VALUES ('frmTest', 'fra', NULL, NULL, 'No single control of this name', 0);
INSERT INTO Dialogs VALUES ('frmTest', 'txtValue', NULL, NULL, 'A text box has no caption', 0);
INSERT INTO Dialogs VALUES ('frmTest', 'chkAll', NULL, NULL, 'Not used: the message wins', 99);
INSERT INTO Dialogs VALUES ('frmTest', 'nosuch', NULL, NULL, 'No such control', 0);
INSERT INTO Dialogs VALUES ('frmTest', 'mnuEditCopy', NULL, NULL, '&Kopieren', 0);
INSERT INTO Dialogs VALUES ('frmOther', 'lblName', NULL, NULL, 'Another form''s row', 0);

CREATE TABLE Menus (Menu VARCHAR(64), Name VARCHAR(64), Caption VARCHAR(255), deCaption VARCHAR(255));
INSERT INTO Menus VALUES ('mnuEdit', 'mnuEditPaste', '&Paste', '&Einfügen…_');
INSERT INTO Menus VALUES ('mnuEdit', 'mnuEditCut', '&Cut', '');
INSERT INTO Menus VALUES ('mnuOther', 'mnuEditCut', '&Cut', 'Wrong menu');
)sql";

// Installs a fresh language object in the global the lookup reads, and removes it at the end.
class LanguageTest : public ::testing::Test {
 protected:
  // The global outlives a single test, so an object left here would go on answering
  // GetMessageText() in the next one.
  void TearDown() override { oLanguage.reset(); }

  // Replaces the object in the global, destroying the one before it. The reference returned is
  // good only until the next Fresh() or oLanguage.reset().
  clsLanguage& Fresh() {
    oLanguage = std::make_unique<clsLanguage>();
    return *oLanguage;
  }
};

// A small dialog with one control of each kind LocalizeForm meets.
struct TestForm {
  // Parent of all the controls below, which it deletes when it is destroyed. The pointers are
  // therefore plain and must not be used after the TestForm is gone.
  QDialog form;
  QLabel* lblName;
  QPushButton* cmdOK;
  QGroupBox* fra0;
  QGroupBox* fra1;
  QLineEdit* txtValue;
  QCheckBox* chkAll;
  QAction* mnuEditCopy;
  QAction* mnuEditPaste;
  QAction* mnuEditCut;

  // The object names are the keys that the Dialogs and Menus rows of the fixture are matched by,
  // so a name changed here must be changed there too. The designed texts differ from the table's
  // captions, which lets a test tell a caption that was kept from one that was set.
  TestForm() {
    form.setObjectName(QStringLiteral("frmTest"));
    form.setWindowTitle(QStringLiteral("Designed title"));
    lblName = new QLabel(QStringLiteral("Name"), &form);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblName->setToolTip(QStringLiteral("Tip"));
    cmdOK = new QPushButton(QStringLiteral("OK"), &form);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    fra0 = new QGroupBox(QStringLiteral("Frame 0"), &form);
    // Elements of a control array get their name from the base name and the index; a row finds
    // them by ControlName 'fra' with ControlIndex 0 or 1.
    fra0->setObjectName(ControlArrayElementName(QStringLiteral("fra"), 0));
    fra1 = new QGroupBox(QStringLiteral("Frame 1"), &form);
    fra1->setObjectName(ControlArrayElementName(QStringLiteral("fra"), 1));
    txtValue = new QLineEdit(QStringLiteral("typed"), &form);
    txtValue->setObjectName(QStringLiteral("txtValue"));
    chkAll = new QCheckBox(QStringLiteral("All"), &form);
    chkAll->setObjectName(QStringLiteral("chkAll"));
    mnuEditCopy = new QAction(QStringLiteral("&Copy"), &form);
    mnuEditCopy->setObjectName(QStringLiteral("mnuEditCopy"));
    mnuEditPaste = new QAction(QStringLiteral("&Paste"), &form);
    mnuEditPaste->setObjectName(QStringLiteral("mnuEditPaste"));
    mnuEditCut = new QAction(QStringLiteral("Cu&t"), &form);
    mnuEditCut->setObjectName(QStringLiteral("mnuEditCut"));
  }
};

// Gives an empty array when the file cannot be opened.
QByteArray FileHash(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

TEST_F(LanguageTest, MessageLookupFollowsTheLanguageAndFallsBackToEnglishThenToTheDefault) {
  const QString db = MakeLanguageDb(QString::fromUtf8(kFixtureSql));
  clsLanguage& lang = Fresh();

  struct Case {
    const char* language;
    int id;
    const char* expected;
  };
  // Row 15 shows the text conversion: 'Save_as…', character 133 and '_' become "Save as", "..."
  // for the ellipsis, "..." for character 133, and a space for the last underscore, which gives
  // "Save as...... ". The order of the cases matters as well: DE reads 16 as "Nur deutsch" before
  // FR asks for the same id and must get the default, so a German text kept over from the earlier
  // language would show.
  const Case cases[] = {
      {"EN", 10, "Ten"},
      {"EN", 16, "default"},  // no English text: the call site's default
      {"EN", 13, "default"},  // no text at all
      {"EN", 99, "default"},  // no row
      {"EN", -1, "default"},
      {"DE", 10, "Zehn"},
      {"DE", 11, "Eleven"},  // NULL translation
      {"DE", 12, "Twelve"},  // empty translation
      {"DE", 16, "Nur deutsch"},
      {"DE", 14, "Erster"},  // the first row of an id wins
      {"en", 12, "twelve in en"},  // lower-case "en" is not English: its own column decides
      {"en", 10, "Ten"},
      {"FR", 10, "Ten"},  // a language without columns shows English
      {"FR", 16, "default"},
      {"EN", 15, "Save as...... "},
  };
  // The database is named once; the loop below changes the language by SetLanguage() alone.
  ASSERT_TRUE(lang.Init(db, QStringLiteral("EN")));
  for (const Case& c : cases) {
    lang.SetLanguage(QString::fromUtf8(c.language));
    EXPECT_EQ(GetMessageText(c.id, QStringLiteral("default")), QString::fromUtf8(c.expected))
        << c.language << " " << c.id;
  }
  // The default is handed back as the call gives it, here a different word from the one used in
  // the loop.
  EXPECT_EQ(GetMessageText(-1, QStringLiteral("None")), QStringLiteral("None"));
}

TEST_F(LanguageTest, PrefixAndMessageTextFollowSetLanguage) {
  const QString db = MakeLanguageDb(QString::fromUtf8(kFixtureSql));
  clsLanguage& lang = Fresh();
  ASSERT_TRUE(lang.Init(db, QStringLiteral("DE")));
  EXPECT_EQ(lang.Language, QStringLiteral("DE"));
  // The prefix is the code in lower case, and it is what the column names begin with: "de" leads
  // to deMessage and deCaption.
  EXPECT_EQ(lang.lPrefix, QStringLiteral("de"));
  // The key may come as a number or as its decimal text.
  EXPECT_EQ(lang.MessageText(Variant(10)), QStringLiteral("Zehn"));
  // A floating-point key must find the same row as the integer 10, not look for a text such as
  // "10.0".
  EXPECT_EQ(lang.MessageText(Variant(10.0)), QStringLiteral("Zehn"));
  EXPECT_EQ(lang.MessageText(Variant(QStringLiteral("10"))), QStringLiteral("Zehn"));
  // Row 13 is NULL in all its columns. MessageText() takes no default, so the missing text comes
  // back empty and GetMessageText() is the one to fill in the caller's words.
  EXPECT_TRUE(lang.MessageText(Variant(13)).isEmpty());

  lang.SetLanguage(QStringLiteral("EN"));
  EXPECT_TRUE(lang.lPrefix.isEmpty());
  EXPECT_EQ(lang.MessageText(Variant(10)), QStringLiteral("Ten"));
}

TEST_F(LanguageTest, LanguagesListEnglishFirstThenTheTableInOrder) {
  const QString db = MakeLanguageDb(QString::fromUtf8(kFixtureSql));
  clsLanguage& lang = Fresh();
  ASSERT_TRUE(lang.Init(db, QStringLiteral("EN")));
  // English is put in front although the table has no 'EN' row, and the row whose code is NULL is
  // left out. The rest keep the order they were inserted in, and 'en' stays an entry of its own
  // beside "EN".
  EXPECT_EQ(lang.Languages, (QStringList{QStringLiteral("EN=English"), QStringLiteral("DE=Deutsch"),
                                         QStringLiteral("en=Lower-case English"), QStringLiteral("FR=Français")}));
  // Init again does not list them twice.
  ASSERT_TRUE(lang.Init(db, QStringLiteral("EN")));
  // Four is English plus the three table rows that have a code; a list that was not emptied by the
  // second Init would be longer.
  EXPECT_EQ(lang.Languages.size(), 4);
}

TEST_F(LanguageTest, WithoutALanguageObjectEveryTextIsItsDefault) {
  oLanguage.reset();
  EXPECT_EQ(GetMessageText(852, QStringLiteral("Complete.")), QStringLiteral("Complete."));

  const QString db = MakeLanguageDb(QString::fromUtf8(kFixtureSql));
  ASSERT_TRUE(Fresh().Init(db, QStringLiteral("DE")));
  EXPECT_EQ(GetMessageText(10, QStringLiteral("x")), QStringLiteral("Zehn"));
  // The German text was found just before, so getting the default now shows that nothing loaded
  // outlives the object.
  oLanguage.reset();
  EXPECT_EQ(GetMessageText(10, QStringLiteral("x")), QStringLiteral("x"));
}

TEST_F(LanguageTest, UnreadableDatabaseFailsInitAndLeavesEnglishDefaults) {
  struct Case {
    const char* what;
    QString path;
  };
  // The third database does have a message 10, yet the default is expected for it below: a failed
  // Init must not leave messages loaded from a file that is only partly usable.
  const QString dir = tltest::FreshDir(QStringLiteral("bad"));
  const Case cases[] = {
      {"missing file", dir + QStringLiteral("/missing.db")},
      {"not a database", tltest::WriteFile(dir + QStringLiteral("/junk.db"), "this is no database file at all")},
      {"no Languages table", MakeLanguageDb(QStringLiteral("CREATE TABLE Messages (ID INTEGER, Message LONGTEXT);"
                                                           "INSERT INTO Messages VALUES (10, 'Ten');"))},
  };
  for (const Case& c : cases) {
    clsLanguage& lang = Fresh();
    // Cleared for each case, since an error text left by the case before would satisfy the check
    // that this failure reports one.
    LastErrorText.clear();
    EXPECT_FALSE(lang.Init(c.path, QStringLiteral("DE"))) << c.what;
    EXPECT_FALSE(LastErrorText.isEmpty()) << c.what;
    // No language was selected: the prefix stays empty, so file names stay the English ones.
    EXPECT_TRUE(lang.lPrefix.isEmpty()) << c.what;
    EXPECT_TRUE(lang.Messages.isEmpty()) << c.what;
    EXPECT_EQ(GetMessageText(10, QStringLiteral("default")), QStringLiteral("default")) << c.what;
  }
}

TEST_F(LanguageTest, MissingMessagesTableGivesDefaults) {
  // Languages is empty here, so DE is not listed, and Init still accepts it as the selected
  // language. A missing Messages table is no failure either; the texts just fall back to their
  // defaults.
  const QString db = MakeLanguageDb(QStringLiteral("CREATE TABLE Languages (Language TEXT, Description TEXT);"));
  clsLanguage& lang = Fresh();
  ASSERT_TRUE(lang.Init(db, QStringLiteral("DE")));
  EXPECT_EQ(lang.lPrefix, QStringLiteral("de"));
  EXPECT_EQ(GetMessageText(10, QStringLiteral("default")), QStringLiteral("default"));
}

TEST_F(LanguageTest, LocalizeFormSetsCaptionsOfTheFormsRowsOnly) {
  const QString db = MakeLanguageDb(QString::fromUtf8(kFixtureSql));
  clsLanguage& lang = Fresh();
  ASSERT_TRUE(lang.Init(db, QStringLiteral("DE")));
  TestForm t;
  lang.LocalizeForm(&t.form);

  EXPECT_FALSE(t.form.windowIcon().isNull());
  // The row named 'svCaption' stands for the form itself and sets the window title.
  EXPECT_EQ(t.form.windowTitle(), QStringLiteral("Prüfung"));
  // The underscore stays, unlike in message texts, where it becomes a space. The 'lblName' row of
  // frmOther must not reach this form.
  EXPECT_EQ(t.lblName->text(), QStringLiteral("Name_DE"));  // captions are used as stored
  EXPECT_EQ(t.lblName->toolTip(), QStringLiteral("Tip"));
  // The row is written 'CMDOK' with index -1, which counts as no index, just as NULL does.
  EXPECT_EQ(t.cmdOK->text(), QStringLiteral("Gut"));          // control names ignore letter case
  // The row has MessageID 10 and no caption of its own, so the title is message 10 in German. The
  // 'fra' row without an index matches neither group box.
  EXPECT_EQ(t.fra1->title(), QStringLiteral("Zehn"));         // array element, caption from a message
  EXPECT_EQ(t.fra0->title(), QStringLiteral("Frame 0"));      // empty caption changes nothing
  EXPECT_EQ(t.txtValue->text(), QStringLiteral("typed"));     // no caption to set
  // The row also has a German caption, but a MessageID other than 0 decides alone: when that
  // message has no text, the designed caption stays and the row's own is not used instead.
  EXPECT_EQ(t.chkAll->text(), QStringLiteral("All"));         // message 99 has no text
  EXPECT_EQ(t.mnuEditCopy->text(), QStringLiteral("&Kopieren"));
}

TEST_F(LanguageTest, LocalizeFormInEnglishKeepsTheDesignedCaptions) {
  const QString db = MakeLanguageDb(QString::fromUtf8(kFixtureSql));
  clsLanguage& lang = Fresh();
  ASSERT_TRUE(lang.Init(db, QStringLiteral("EN")));
  TestForm t;
  lang.LocalizeForm(&t.form);
  // The table's English "Caption" column would change these if the table were read.
  EXPECT_EQ(t.form.windowTitle(), QStringLiteral("Designed title"));
  EXPECT_EQ(t.lblName->text(), QStringLiteral("Name"));
  // The row for this box points to message 10, whose English text is "Ten"; in English even
  // message captions are not applied.
  EXPECT_EQ(t.fra1->title(), QStringLiteral("Frame 1"));
  // The icon does not depend on the language, so it is set although no caption is touched.
  EXPECT_FALSE(t.form.windowIcon().isNull());
}

TEST_F(LanguageTest, LocalizeFormInALanguageWithoutColumnsTakesOnlyMessageCaptions) {
  const QString db = MakeLanguageDb(QString::fromUtf8(kFixtureSql));
  clsLanguage& lang = Fresh();
  ASSERT_TRUE(lang.Init(db, QStringLiteral("FR")));
  TestForm t;
  lang.LocalizeForm(&t.form);
  // There is no frMessage column, so message 10 falls back to its English text and that is
  // applied.
  EXPECT_EQ(t.fra1->title(), QStringLiteral("Ten"));
  // With no frCaption column the designed title stays. The English Caption column, which holds
  // "English title from the table", is not a fallback for forms.
  EXPECT_EQ(t.form.windowTitle(), QStringLiteral("Designed title"));
  EXPECT_EQ(t.cmdOK->text(), QStringLiteral("OK"));
}

TEST_F(LanguageTest, MenuCaptionsComeFromTheirMenuGroupWithTheEllipsisExpanded) {
  const QString db = MakeLanguageDb(QString::fromUtf8(kFixtureSql));
  clsLanguage& lang = Fresh();
  ASSERT_TRUE(lang.Init(db, QStringLiteral("DE")));
  TestForm t;
  lang.LoadMenuCaptions(&t.form, QStringLiteral("mnuEdit"));
  EXPECT_EQ(t.mnuEditPaste->text(), QStringLiteral("&Einfügen..._"));  // underscores stay in menus
  // The mnuEdit row for this action has an empty German caption, so the designed "Cu&t" stays;
  // neither the table's "&Cut" nor the mnuOther row's "Wrong menu" may replace it.
  EXPECT_EQ(t.mnuEditCut->text(), QStringLiteral("Cu&t"));             // empty caption, other group
}

TEST_F(LanguageTest, ShippedDatabaseOffersASecondLanguageAndIsNeverWritten) {
  const QString shipped = ProgramFolder + QString::fromLatin1(kLanguageDatabaseFile);
  ASSERT_TRUE(QFileInfo::exists(shipped)) << shipped.toStdString();
  // A copy, so the check that nothing is written cannot be spoilt by other tests reading the
  // shipped file at the same time.
  const QString dir = tltest::FreshDir(QStringLiteral("shipped"));
  const QString db = dir + QStringLiteral("/") + QString::fromLatin1(kLanguageDatabaseFile);
  ASSERT_TRUE(QFile::copy(shipped, db));
  // Taken before Init, so that opening the database is covered by the comparison at the end too.
  const QByteArray before = FileHash(db);

  clsLanguage& lang = Fresh();
  ASSERT_TRUE(lang.Init(db, QStringLiteral("EN")));
  EXPECT_EQ(lang.Languages.value(0), QStringLiteral("EN=English"));
  EXPECT_TRUE(lang.Languages.contains(QStringLiteral("DE=Deutsch")));
  EXPECT_EQ(GetMessageText(853, QStringLiteral("x")), QStringLiteral("Processing..."));
  EXPECT_EQ(GetMessageText(981, QStringLiteral("x")), QStringLiteral("Error writing "));

  lang.SetLanguage(QStringLiteral("DE"));
  EXPECT_EQ(GetMessageText(852, QStringLiteral("Complete.")), QStringLiteral("Fertig."));
  // This id is expected to give an English text even with DE selected.
  EXPECT_EQ(GetMessageText(1233, QStringLiteral("x")), QStringLiteral("Open Table In New Window"));

  QDialog status;
  // The form's object name selects its rows, so a plain QDialog with the right name and one button
  // is enough here.
  status.setObjectName(QStringLiteral("frmStatus"));
  auto* cmdCancel = new QPushButton(QStringLiteral("&Cancel"), &status);
  cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
  lang.LocalizeForm(&status);
  EXPECT_EQ(cmdCancel->text(), QStringLiteral("&Abbrechen"));
  EXPECT_EQ(status.windowTitle(), QStringLiteral("Verarbeitung läuft..."));

  // The object is destroyed before the file is hashed and the folder listed, so anything written
  // or left behind while it goes is caught as well.
  oLanguage.reset();
  EXPECT_EQ(FileHash(db), before);
  const QStringList left = QDir(dir).entryList(QDir::Files);
  EXPECT_EQ(left, QStringList{QString::fromLatin1(kLanguageDatabaseFile)});  // no journal files
}

TEST(LanguageFileNames, FollowTheLanguageCode) {
  struct Case {
    const char* lang;
    const char* prefix;
    const char* dataFile;
    const char* helpFile;
    const char* sampleDb;
  };
  // The data file carries the code as it was given, while the help file and the sample database
  // carry the lower-case prefix: "Fr" gives brivexFr.dat but brivexfr.chm and Tallomirfr.db. The
  // difference counts where file names are case-sensitive.
  const Case cases[] = {
      {"EN", "", "brivex.dat", "brivex.chm", "Tallomir.db"},
      {"DE", "de", "brivexDE.dat", "brivexde.chm", "Tallomirde.db"},
      {"en", "en", "brivexen.dat", "brivexen.chm", "Tallomiren.db"},  // only "EN" is English
      {"Fr", "fr", "brivexFr.dat", "brivexfr.chm", "Tallomirfr.db"},
  };
  for (const Case& c : cases) {
    const QString lang = QString::fromUtf8(c.lang);
    // The help and sample names are built from this prefix and not from the code, so the code must
    // pass through LanguagePrefix() first.
    const QString prefix = LanguagePrefix(lang);
    EXPECT_EQ(prefix, QString::fromUtf8(c.prefix)) << c.lang;
    EXPECT_EQ(ProgramDataFileName(lang), QString::fromUtf8(c.dataFile)) << c.lang;
    EXPECT_EQ(HelpFileNameFor(prefix), QString::fromUtf8(c.helpFile)) << c.lang;
    EXPECT_EQ(SampleDatabaseNameFor(prefix), QString::fromUtf8(c.sampleDb)) << c.lang;
  }
}
