// The Options dialog's settings: every setting set in its control, stored by OK and shown again
// by the next dialog; what OK changes in the running program at once; the checks of the number
// boxes; the open database's properties; the colour preview; the language switch; the
// troubleshooting buttons.

#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>

#include <QAction>
#include <QTest>

#include "OptionsFixture.h"
#include "support/TypeInWindow.h"
#include "data/backends/DbProperties.h"
#include "shared/Paths.h"
#include "shared/PlatformServices.h"
#include "shell/commandbars/clsUIThemes.h"
#include "shell/options/OptionsSettings.h"

namespace {

using optionstest::OptionsFixture;
using optionstest::Q;
using optionstest::Stored;

// Every setting of the user store that one control edits: the value a first pass sets (none of
// them the default) and the one a second pass sets, as the control takes it and as it is stored.
struct SettingCase {
  // Object name of the widget, used both to set and to read it, and printed when one of its checks
  // fails.
  const char* control;
  // Name under which the value is read back from the store; it need not match the control's name,
  // as chkUseDataSources and UseOLEDB show.
  const char* key;
  const char* first;
  // Doubles as the setting's default: the round-trip test compares a dialog loaded from an empty
  // store with this column.
  const char* second;
};

// A new row needs its default in the last column and a different value before it. The update check
// and the colour are not rows here because their controls do not map one to one to a key: a box
// and a day count share AutoUpdate, and one colour list fills two keys.
const SettingCase kSettings[] = {
    {"chkUseRuvari2010Ribbon", "UseRuvari2010Ribbon", "0", "1"},
    {"chkSaveRibbonState", "SaveRibbonState", "1", "0"},
    {"chkUseDataSources", "UseOLEDB", "0", "1"},
    {"chkOpenLast", "OpenLastDB", "0", "1"},
    {"chkDBReadOnly", "OpenDBReadOnly", "0", "1"},
    {"chkAllowPaste", "AllowPaste", "1", "0"},
    {"chkAuditTrail", "AuditTrail", "0", "1"},
    {"chkDocuments", "Documents", "0", "1"},
    {"chkViewTables", "ViewTables", "0", "1"},
    {"chkViewViews", "ViewViews", "0", "1"},
    {"chkViewProcs", "ViewProcs", "1", "0"},
    {"txtBrowseTableRowLimit", "BrowseTableRowLimit", "2500", "100000"},
    {"chkLogging", "Logging", "1", "0"},
    {"chkSQLDebugMode", "SQLDebugMode", "1", "0"},
    {"txtMaxLocks", "MaxLocks", "9500", "0"},
    {"txtMaxODBCTables", "MaxODBCTables", "250", "1000"},
    {"chkShowGridLines", "GridLines", "0", "1"},
    {"chkShowMacroToolbar", "ShowMacroToolbar", "1", "0"},
    {"chkOpenDBNewWindow", "OpenDBInNewWindows", "1", "0"},
    {"chkViewSystemTables", "ViewSystemTables", "1", "0"},
    {"chkViewAccessTables", "ViewAccessTables", "1", "0"},
};

// Each pass fills a dialog, presses OK, and then looks at three places: the store, the running
// program's globals and main window, and a freshly loaded dialog. A setting that is saved but not
// applied, or applied but not loaded again, fails in just one of them.
TEST_F(OptionsFixture, EverySettingRoundTripsThroughTheStoreAndTheNextDialog) {
  tl::frmMain* root = NewRoot();

  // Defaults first: an empty store shows the documented defaults.
  {
    // The inner block ends this dialog before the passes start, so the defaults are seen by a
    // dialog that never stores anything.
    auto dialog = LoadedDialog();
    // The second column is the default, for example 100000 for the row limit.
    for (const SettingCase& c : kSettings) EXPECT_EQ(ControlValue(*dialog, c.control), Q(c.second)) << c.control;
    EXPECT_FALSE(dialog->chkAutoUpdate->isChecked());
    EXPECT_EQ(dialog->txtAutoUpdateFreq->text(), Q("0"));
    EXPECT_EQ(dialog->lstColor->currentText(), Q("Blue"));
  }

  // Pass 0 moves every setting away from its default and pass 1 moves it back, so a control that
  // is ignored when storing or loading is caught in at least one direction.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    auto dialog = LoadedDialog();
    for (const SettingCase& c : kSettings) SetControl(*dialog, c.control, Q(pass == 0 ? c.first : c.second));
    dialog->chkAutoUpdate->setChecked(pass == 0);
    dialog->txtAutoUpdateFreq->setText(Q(pass == 0 ? "7" : "30"));
    // Position 4 is Silver and position 2 is Blue, the default; the position and the text are
    // stored under separate keys and checked separately below.
    dialog->lstColor->setCurrentIndex(pass == 0 ? 4 : 2);
    dialog->cmdOK_Click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(messages.calls.empty());

    for (const SettingCase& c : kSettings) EXPECT_EQ(Stored(c.key), Q(pass == 0 ? c.first : c.second)) << c.key;
    // An unchecked box stores "0" whatever the day count says.
    EXPECT_EQ(Stored("AutoUpdate"), Q(pass == 0 ? "7" : "0"));
    EXPECT_EQ(Stored("RuvariThemeColorIndex"), Q(pass == 0 ? "4" : "2"));
    EXPECT_EQ(Stored("RuvariThemeColorText"), Q(pass == 0 ? "Silver" : "Blue"));

    // What OK changes at once.
    EXPECT_EQ(tl::bSaveRibbonState, pass == 0);
    // The expected pass differs from line to line because the table's first value does:
    // SaveRibbonState starts with "1" and so is on in pass 0, while AuditTrail starts with "0" and
    // is on only in pass 1.
    EXPECT_EQ(tl::bAuditTrail, pass == 1);
    EXPECT_EQ(tl::bDocuments, pass == 1);
    EXPECT_EQ(tl::bLogging, pass == 0);
    // The text from the box arrives here as a number, so later table browsing in the same run can
    // use it without a restart.
    EXPECT_EQ(tl::BrowseRowLimit, pass == 0 ? 2500 : 100000);
    EXPECT_EQ(root->bShowMacroToolbar, pass == 0);
    EXPECT_EQ(root->GridLinesOn(), pass == 1);
    EXPECT_EQ(tl::bSQLDebugMode, pass == 0);

    auto again = LoadedDialog();
    for (const SettingCase& c : kSettings)
      EXPECT_EQ(ControlValue(*again, c.control), Q(pass == 0 ? c.first : c.second)) << c.control;
    EXPECT_EQ(again->chkAutoUpdate->isChecked(), pass == 0);
    // In pass 1 the box was unticked while 30 stood in the day count. Only "0" was stored, so the
    // next dialog shows 0 and the 30 is gone.
    EXPECT_EQ(again->txtAutoUpdateFreq->text(), Q(pass == 0 ? "7" : "0"));
    EXPECT_EQ(again->lstColor->currentIndex(), pass == 0 ? 4 : 2);
  }
}

// Writes values the dialog itself would not offer straight into the store, then checks what
// loading makes of them and what OK writes back.
TEST_F(OptionsFixture, StoredValuesOutsideTheListsLoadAsDocumented) {
  tl::WriteSetting(Q("Settings"), Q("RuvariThemeColorIndex"), 9);
  // One stored number drives two controls: a day count such as 14 ticks the box and fills the
  // text, while 0 leaves the box unticked.
  tl::WriteSetting(Q("Settings"), Q("AutoUpdate"), Q("14"));
  tl::WriteSetting(Q("Settings"), Q("GridLines"), 2);  // only 1 counts as checked
  auto dialog = LoadedDialog();
  // Position 9 lies past the end of the colour list, so nothing is selected instead of falling
  // back to the default Blue.
  EXPECT_EQ(dialog->lstColor->currentIndex(), -1);
  EXPECT_TRUE(dialog->chkAutoUpdate->isChecked());
  EXPECT_EQ(dialog->txtAutoUpdateFreq->text(), Q("14"));
  EXPECT_FALSE(dialog->chkShowGridLines->isChecked());
  // No colour chosen: OK stores the position -1 and no colour.
  dialog->cmdOK_Click();
  EXPECT_EQ(Stored("RuvariThemeColorIndex"), Q("-1"));
  EXPECT_EQ(Stored("RuvariThemeColorText"), QString());
}

// ---- Checks of the number boxes ----

struct BadInput {
  const char* control;
  // What is typed into the box, exactly as given; the empty text is a case of its own.
  const char* text;
  // Page the dialog must turn to after the rejection, so that the user sees the box at fault.
  int page;
  // A fragment that identifies the message; the rest of its wording is left free.
  const char* messagePart;
};

// The lower limits differ: 0 is refused as a row limit, yet the settings table stores 0 for
// MaxLocks. 2147483648 is one more than a signed 32-bit number can hold, and 99999999999 is far
// beyond it, so the row limit must be refused rather than wrapped round.
const BadInput kBadInputs[] = {
    {"txtAutoUpdateFreq", "weekly", tl::frmOptions::kGeneral, "days between update checks"},
    {"txtAutoUpdateFreq", "-3", tl::frmOptions::kGeneral, "days between update checks"},
    {"txtBrowseTableRowLimit", "0", tl::frmOptions::kDatabase, "table rows to display"},
    {"txtBrowseTableRowLimit", "12x", tl::frmOptions::kDatabase, "table rows to display"},
    {"txtBrowseTableRowLimit", "", tl::frmOptions::kDatabase, "table rows to display"},
    {"txtBrowseTableRowLimit", "1.5", tl::frmOptions::kDatabase, "table rows to display"},
    {"txtBrowseTableRowLimit", "99999999999", tl::frmOptions::kDatabase, "table rows to display"},
    {"txtBrowseTableRowLimit", "2147483648", tl::frmOptions::kDatabase, "table rows to display"},
    {"txtMaxLocks", "-1", tl::frmOptions::kTroubleshooting, "Max Locks Per File"},
    {"txtMaxODBCTables", "lots", tl::frmOptions::kTroubleshooting, "Max ODBC Tables"},
};

// Each row spoils one number box in an otherwise valid dialog and presses OK. Nothing may change
// in the store, the properties file or the main window. The same dialog is then corrected and must
// store, after which the traces are removed for the next row.
TEST_F(OptionsFixture, BadNumbersAreRejectedWithAMessageAndNothingIsStored) {
  tl::frmMain* root = RootWithDatabase();
  const QString propertiesFile = db + Q(".Properties.txt");
  for (const BadInput& c : kBadInputs) {
    SCOPED_TRACE(std::string(c.control) + " = '" + c.text + "'");
    // The recorder lives as long as the test, so without this the count of one message below would
    // fail from the second row on.
    messages.calls.clear();
    // Taken before the dialog loads, so a write made while loading would be noticed as well as one
    // made by OK.
    const QByteArray before = optionstest::SettingsBytes();
    // Read afresh for each row because the corrected OK at the end of a row changes it, for
    // example to 500.
    const int32_t rowLimit = tl::BrowseRowLimit;
    auto dialog = LoadedDialog();
    // The day count is checked only while this box is ticked, so the box must be on for the two
    // txtAutoUpdateFreq rows to be refused.
    dialog->chkAutoUpdate->setChecked(true);
    dialog->txtAutoUpdateFreq->setText(Q("5"));
    // Changes elsewhere in the dialog must not slip through either.
    dialog->chkShowMacroToolbar->setChecked(true);
    dialog->chkViewProcs->setChecked(true);
    dialog->chkCurrentViewTLTables->setChecked(true);
    // Comes after the valid 5 above, because in two rows it overwrites that same box.
    SetControl(*dialog, c.control, Q(c.text));
    // No row names this page, so finding c.page in front afterwards proves that the rejection
    // turned to it.
    dialog->tbsOptions->setCurrentIndex(tl::frmOptions::kCurrentDatabase);

    dialog->cmdOK_Click();

    // Stops the test if the count is wrong, since the next lines read the first message. One bad
    // number must give one message, not one for each page or box.
    ASSERT_EQ(messages.calls.size(), 1u);
    EXPECT_TRUE(messages.calls[0].prompt.contains(Q(c.messagePart))) << messages.calls[0].prompt.toStdString();
    // The icon is one part of the combined button value, so it is masked out before comparing.
    EXPECT_EQ(messages.calls[0].buttons & tl::vbExclamation, tl::vbExclamation);
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->tbsOptions->currentIndex(), c.page);
    EXPECT_EQ(optionstest::SettingsBytes(), before);
    // The database's properties wait for the number checks too: chkCurrentViewTLTables was ticked,
    // yet no file may appear.
    EXPECT_FALSE(QFileInfo::exists(propertiesFile));
    EXPECT_FALSE(root->bShowMacroToolbar);
    EXPECT_EQ(tl::BrowseRowLimit, rowLimit);

    // Corrected, the same dialog stores.
    SetControl(*dialog, c.control, Q(QByteArray(c.control) == "txtBrowseTableRowLimit" ? "500" : "3"));
    dialog->cmdOK_Click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // ViewProcs was ticked before the refused OK, so finding it stored now shows that the
    // rejection kept the user's other changes in the dialog.
    EXPECT_EQ(Stored("ViewProcs"), Q("1"));
    // Puts the store back for the next row. The whole section goes, which takes FirstRun with it,
    // so that value is written again.
    tl::DeleteSettingSection(Q("Settings"));
    tl::WriteSetting(Q("Settings"), Q("FirstRun"), 0);
    // The corrected OK wrote this file, and the next row expects it to be absent after its own
    // rejection.
    QFile::remove(propertiesFile);
    // Also switched on by the corrected OK; left on, it would break the next row's check that a
    // refused dialog leaves the toolbar alone.
    root->bShowMacroToolbar = false;
  }
}

// Covers what the number boxes accept: blanks around a number, the largest 32-bit value, and
// nonsense in a day count that is switched off.
TEST_F(OptionsFixture, NumbersAreStoredWithoutSurroundingBlanksAndAnUncheckedDayCountIsNotChecked) {
  auto dialog = LoadedDialog();
  dialog->chkAutoUpdate->setChecked(false);
  // Would be refused with the box ticked. Unticked, the text is never judged and "0" is stored in
  // its place.
  dialog->txtAutoUpdateFreq->setText(Q("whenever"));
  dialog->txtBrowseTableRowLimit->setText(Q(" 42 "));
  // The largest signed 32-bit number, one below the value refused for the row limit above.
  dialog->txtMaxLocks->setText(Q("2147483647"));
  dialog->cmdOK_Click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(messages.calls.empty());
  EXPECT_EQ(Stored("AutoUpdate"), Q("0"));
  EXPECT_EQ(Stored("BrowseTableRowLimit"), Q("42"));
  EXPECT_EQ(Stored("MaxLocks"), Q("2147483647"));
  EXPECT_EQ(tl::BrowseRowLimit, 42);
}

// ---- The open database's properties ----

struct PropertyCase {
  const char* control;
  // Name of the property in the database's own file. Several names equal those of user settings,
  // but the two stores are separate.
  const char* property;
  // Differs from the default the test expects for the same row, so a property that was never
  // written cannot pass by chance.
  const char* set;
};

// The order matters: the test below pairs its list of expected defaults with these rows by
// position.
const PropertyCase kProperties[] = {
    {"chkCurrentAllowPaste", "AllowPaste", "0"},     {"chkCurrentViewTables", "ViewTables", "0"},
    {"chkCurrentViewTLTables", "ViewTLTables", "1"}, {"chkCurrentViewViews", "ViewViews", "1"},
    {"chkCurrentViewProcs", "ViewProcs", "0"},       {"chkCurrentDBReadOnly", "OpenDBReadOnly", "1"},
    {"chkCurrentAuditTrail", "AuditTrail", "0"},     {"txtStartupSQL", "StartupSQL", "SELECT 1"},
    {"txtDefaultSchema", "SchemaQualifier", "audit"},
};

// Follows the properties from the user's settings into the dialog, from the dialog into the
// database's file, and from the file into the next dialog, where the file wins over the settings.
TEST_F(OptionsFixture, DatabasePropertiesDefaultToTheSettingsAndAreAllWrittenByOK) {
  // The user store's settings are the defaults of a database without a properties file.
  tl::WriteSetting(Q("Settings"), Q("AllowPaste"), 1);
  tl::WriteSetting(Q("Settings"), Q("ViewTables"), 1);
  tl::WriteSetting(Q("Settings"), Q("ViewViews"), 0);
  tl::WriteSetting(Q("Settings"), Q("ViewProcs"), 1);
  tl::WriteSetting(Q("Settings"), Q("OpenDBReadOnly"), 0);
  tl::WriteSetting(Q("Settings"), Q("AuditTrail"), 1);
  tl::frmMain* root = RootWithDatabase();
  const QString file = db + Q(".Properties.txt");
  // The defaults are used only while there is no properties file, so one left from elsewhere would
  // make the rest meaningless.
  ASSERT_FALSE(QFileInfo::exists(file));

  auto dialog = LoadedDialog();
  // One entry for each row of kProperties. The third is "0" for ViewTLTables, for which no user
  // setting is written above, and the last two are the empty startup SQL and schema.
  const char* expectedDefaults[] = {"1", "1", "0", "0", "1", "0", "1", "", ""};
  for (size_t i = 0; i < std::size(kProperties); ++i)
    EXPECT_EQ(ControlValue(*dialog, kProperties[i].control), Q(expectedDefaults[i])) << kProperties[i].control;
  EXPECT_TRUE(dialog->chkCurrentViewTLTables->isEnabled());
  EXPECT_TRUE(dialog->cmdCurrentDBTest->isEnabled());
  EXPECT_TRUE(dialog->txtProvider->isEnabled());
  EXPECT_EQ(dialog->txtCurrentDatabase->text(), Q("Audit.db"));
  // The box shows only the file name, so the tool tip is where the full name can be read.
  EXPECT_EQ(dialog->txtCurrentDatabase->toolTip(), root->dbFullName);
  EXPECT_EQ(dialog->txtCurrentConnectionString->text(), root->oConn->ConnectionString());

  for (const PropertyCase& c : kProperties) SetControl(*dialog, c.control, Q(c.set));
  dialog->cmdOK_Click();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);

  tl::clsDBProperties props;
  // Reads the file through a properties object separate from the dialog. The "<missing>" fallback
  // tells a property that was not written from one stored as "0".
  props.Init(db);
  for (const PropertyCase& c : kProperties)
    EXPECT_EQ(props.GetPropertyValue(Q(c.property), Q("<missing>")).ToString(), Q(c.set)) << c.property;
  // The user store keeps its own values.
  EXPECT_EQ(Stored("AllowPaste"), Q("1"));

  auto again = LoadedDialog();
  // AllowPaste shows the precedence: the user store still says 1, but the dialog now shows the 0
  // from the database's file.
  for (const PropertyCase& c : kProperties) EXPECT_EQ(ControlValue(*again, c.control), Q(c.set)) << c.control;
}

TEST_F(OptionsFixture, WithoutADatabaseItsControlsAreDisabledAndNothingOfItIsWritten) {
  tl::frmMain* root = NewRoot();
  auto dialog = LoadedDialog();
  // The list is typed as QWidget* because the controls are of different classes; it takes one or
  // more from each of the pages that deal with the open database.
  for (QWidget* w : std::initializer_list<QWidget*>{dialog->chkCurrentDBReadOnly, dialog->chkCurrentViewTLTables,
                                                    dialog->txtStartupSQL, dialog->cmdCurrentDBTest,
                                                    dialog->txtCurrentDatabase, dialog->txtProvider,
                                                    dialog->lstConnectionProperties, dialog->lstConnectionErrors})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  // The schema box can still be typed into without a database, so OK has to drop its text; the
  // next lines prove that it does.
  EXPECT_TRUE(dialog->txtDefaultSchema->isEnabled());
  dialog->txtDefaultSchema->setText(Q("discarded"));
  dialog->cmdOK_Click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(root->bDBOpen);
  // Searches the folder for any properties file, since without a database there is no path from
  // which to build one name.
  EXPECT_TRUE(QDir(dir).entryList({Q("*.Properties.txt")}, QDir::Files).isEmpty());
}

// The database is open when the dialog loads and closed when OK is pressed, so OK must go by the
// state at that moment and not by what loading found.
TEST_F(OptionsFixture, ADatabaseClosedWhileTheDialogWasOpenGetsNoPropertiesFile) {
  tl::frmMain* root = RootWithDatabase();
  auto dialog = LoadedDialog();
  root->CloseDB();
  // Gives OK a changed property, so that there would be something to write.
  dialog->chkCurrentViewTLTables->setChecked(true);
  dialog->cmdOK_Click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(QFileInfo::exists(db + Q(".Properties.txt")));
}

// Checks that the row of tabs fits the dialog and that no caption is cut short within its own tab.
TEST_F(OptionsFixture, EveryTabCaptionShowsWhole) {
  auto dialog = LoadedDialog();
  // The tabs get their final positions and widths only once the dialog is laid out for showing.
  dialog->show();
  QTabBar* bar = dialog->tbsOptions->tabBar();
  EXPECT_FALSE(bar->usesScrollButtons());
  for (int i = 0; i < bar->count(); ++i) {
    if (!bar->isTabVisible(i)) continue;  // the debugger's page, hidden outside a developer's run
    EXPECT_LE(bar->tabRect(i).right(), bar->width()) << bar->tabText(i).toStdString();
    // The "&" marks the shortcut letter and is not drawn as such, so it is taken out before
    // measuring. tabText returns a copy, so the tab keeps its caption.
    EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i).remove(QLatin1Char('&'))))
        << bar->tabText(i).toStdString();
  }
}

// ---- Themes ----

TEST_F(OptionsFixture, WithoutSkinsTheThemeListsHoldOnlyUseSystem) {
  NewRoot();
  const std::shared_ptr<tl::clsUIThemes> themes = tl::oUIThemes;
  // The dialog loads with no theme object at all. The shared pointer above keeps the old one
  // alive, and it is put back before the first check, so a failed check cannot leave the program
  // without it.
  tl::oUIThemes.reset();
  auto dialog = LoadedDialog();
  tl::oUIThemes = themes;
  EXPECT_EQ(dialog->lstSkins->count(), 1);
  EXPECT_EQ(dialog->lstSkins->currentText(), Q("Use System"));
  EXPECT_EQ(dialog->lstSkinINIs->currentText(), Q("Use System"));
  EXPECT_FALSE(dialog->lstSkins->isEnabled());
  EXPECT_FALSE(dialog->lstSkinINIs->isEnabled());
  const tl::OptionsValues v = dialog->Values();
  EXPECT_EQ(v.skin, Q("Use System"));
  EXPECT_EQ(v.skinINI, Q("Use System"));
}

// Uses a theme object of its own and swaps the former one back at the end. In between it walks
// through the effects of the list: loading changes nothing, choosing a skin previews it, and None
// clears the variations.
TEST_F(OptionsFixture, TheSkinsAreListedAndNoneEmptiesTheVariations) {
  tl::frmMain* root = NewRoot();
  const std::shared_ptr<tl::clsUIThemes> themes = tl::oUIThemes;
  tl::DetectWindowsVersion();  // as start-up does: the skins are offered on this version too
  tl::oUIThemes = std::make_shared<tl::clsUIThemes>();
  tl::oUIThemes->Init(root, nullptr);
  const QString startSkin = tl::oUIThemes->Skin;
  {
    auto dialog = LoadedDialog();
    EXPECT_TRUE(dialog->lstSkins->isEnabled());
    EXPECT_EQ(dialog->lstSkins->itemText(0), Q("None"));
    EXPECT_EQ(dialog->lstSkins->count(), static_cast<int>(tl::oUIThemes->SkinArray.size()));
    // Loading previews nothing: the stored skin is untouched.
    EXPECT_EQ(tl::oUIThemes->Skin, startSkin);
    // Position 1 is chosen next, which needs at least one real skin after None.
    ASSERT_GT(dialog->lstSkins->count(), 1);
    dialog->lstSkins->setCurrentIndex(1);
    EXPECT_GT(dialog->lstSkinINIs->count(), 0);
    EXPECT_GE(dialog->lstSkinINIs->currentIndex(), 0);
    // Choosing a skin previews it with the preselected variation.
    EXPECT_EQ(tl::oUIThemes->Skin, dialog->lstSkins->itemText(1));
    EXPECT_EQ(tl::oUIThemes->SkinINI, dialog->lstSkinINIs->currentText());
    dialog->lstSkins->setCurrentIndex(0);
    EXPECT_EQ(dialog->lstSkinINIs->count(), 0);
    dialog->cmdOK_Click();
    ASSERT_TRUE(root->oCmdBars);
    EXPECT_EQ(tl::oUIThemes->Skin, Q("None"));
    EXPECT_EQ(Stored("Style"), Q("None"));
  }
  tl::oUIThemes = themes;
}

// Choosing a colour writes it to the store straight away as part of the preview, and Cancel does
// not take it back. The other controls are written only by OK.
TEST_F(OptionsFixture, APreviewedColourStaysStoredAfterCancel) {
  NewRoot();
  auto dialog = LoadedDialog();
  dialog->lstColor->setCurrentIndex(0);
  EXPECT_EQ(Stored("RuvariThemeColorIndex"), Q("0"));
  EXPECT_EQ(Stored("RuvariThemeColorText"), Q("Aqua"));
  // The counterpart to the colour: an ordinary change that must be lost on Cancel.
  dialog->chkViewProcs->setChecked(true);
  dialog->cmdCancel_Click();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(Stored("RuvariThemeColorText"), Q("Aqua"));
  EXPECT_EQ(Stored("ViewProcs"), QString());
}

// ---- Language ----

// The language tests run with a program folder of their own that holds no help pages: a help tab
// then stays an empty page and needs no web view.
class LanguageSwitch : public OptionsFixture {
 protected:
  // The base class sets up first; then the program folder is swapped and a language database with
  // English as the current language is loaded.
  void SetUp() override {
    OptionsFixture::SetUp();
    savedProgramFolder = tl::ProgramFolder;
    tl::ProgramFolder = tltest::FreshDir(Q("program")) + Q("/");
    tl::oLanguage = std::make_unique<tl::clsLanguage>();
    ASSERT_TRUE(tl::oLanguage->Init(MakeLanguageDatabase(), Q("EN")));
  }
  // The base class cleans up while ProgramFolder still names the test's own folder; the former
  // value returns only after that.
  void TearDown() override {
    OptionsFixture::TearDown();
    tl::ProgramFolder = savedProgramFolder;
  }
  // Builds the address of a page inside a help file, which is also the key of the tab that shows
  // it. The tests compare it with TabKey, so it must be formed from the program folder in force at
  // the time.
  static QString HelpPage(const char* helpFile, const char* page) {
    return Q("its:") + tl::JoinPath(tl::ProgramFolder, Q(helpFile)) + Q("::/") + Q(page);
  }
  QString savedProgramFolder;
};

// A help tab is open in the old language when the switch is made, so the test can see it replaced
// as well as the language, the help file name and the sample database name change.
TEST_F(LanguageSwitch, ChoosingAnotherLanguageSwitchesAtOnceAndOpensItsHelpIndex) {
  tl::frmMain* root = NewRoot();
  root->ShowTable(HelpPage("brivex.chm", "1030.html"), Q("Old page"), false, QString());
  ASSERT_EQ(root->TabStrip1->count(), 1);

  auto dialog = LoadedDialog();
  ASSERT_EQ(dialog->cmbLanguage->count(), 2);
  EXPECT_EQ(dialog->cmbLanguage->currentText(), Q("EN=English"));
  dialog->cmbLanguage->setCurrentIndex(1);
  dialog->cmdOK_Click();

  EXPECT_EQ(Stored("Language"), Q("DE"));
  EXPECT_EQ(tl::oLanguage->Language, Q("DE"));
  EXPECT_EQ(tl::HelpFileName, Q("brivexde.chm"));
  EXPECT_EQ(tl::SampleDBName, Q("Tallomirde.db"));
  // Still one tab: the old help page went when the new index opened, instead of staying beside it.
  ASSERT_EQ(root->TabStrip1->count(), 1);
  EXPECT_EQ(root->TabKey(0), HelpPage("brivexde.chm", "Main.html"));
  EXPECT_EQ(root->TabStrip1->tabText(0), Q("Hilfe-Index"));
  // The next dialog speaks German where the language database says so.
  auto again = LoadedDialog();
  EXPECT_EQ(again->cmbLanguage->currentText(), Q("DE=Deutsch"));
  EXPECT_EQ(again->tbsOptions->tabText(0), Q("Allgemein"));
}

// The list ends up on the first entry without the user choosing it. OK stores that entry's code,
// but the open help page and the help file name must stay as they are.
TEST_F(LanguageSwitch, AnUntouchedLanguageIsStoredButChangesNothing) {
  // A stored code that no entry carries selects the first entry.
  tl::WriteSetting(Q("Settings"), Q("Language"), Q("XX"));
  tl::frmMain* root = NewRoot();
  const QString page = HelpPage("brivex.chm", "1030.html");
  root->ShowTable(page, Q("Old page"), false, QString());
  const QString helpFile = tl::HelpFileName;

  auto dialog = LoadedDialog();
  EXPECT_EQ(dialog->cmbLanguage->currentIndex(), 0);
  dialog->cmdOK_Click();
  EXPECT_EQ(Stored("Language"), Q("EN"));
  EXPECT_EQ(tl::HelpFileName, helpFile);
  ASSERT_EQ(root->TabStrip1->count(), 1);
  EXPECT_EQ(root->TabKey(0), page);
}

// The list ends where it began, but it was touched, and that alone makes OK switch. English stays
// English, so the proof is the help tab, which moves from page 1030.html to the index Main.html.
TEST_F(LanguageSwitch, ChoosingAnotherLanguageAndThenTheFirstAgainStillSwitches) {
  tl::frmMain* root = NewRoot();
  root->ShowTable(HelpPage("brivex.chm", "1030.html"), Q("Old page"), false, QString());
  auto dialog = LoadedDialog();
  dialog->cmbLanguage->setCurrentIndex(1);
  dialog->cmbLanguage->setCurrentIndex(0);
  dialog->cmdOK_Click();
  EXPECT_EQ(tl::oLanguage->Language, Q("EN"));
  ASSERT_EQ(root->TabStrip1->count(), 1);
  EXPECT_EQ(root->TabKey(0), HelpPage("brivex.chm", "Main.html"));
  EXPECT_EQ(root->TabStrip1->tabText(0), Q("Help Index"));
}

// With no entry to choose, OK must still succeed, and the language is stored as an empty text.
TEST_F(OptionsFixture, WithoutALanguageDatabaseTheListIsEmptyAndAnEmptyLanguageIsStored) {
  auto dialog = LoadedDialog();
  EXPECT_EQ(dialog->cmbLanguage->count(), 0);
  dialog->cmdOK_Click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Stored("Language"), QString());
}

// ---- Troubleshooting ----

// SQL debug mode takes effect when the dialog closes with OK: the person opens the Troubleshooting
// page by its tab, clicks the box and presses OK (or Cancel), through the dialog's window. The
// SQL debug command's tick follows; Cancel leaves the mode and its setting as they were.
TEST_F(OptionsFixture, SqlDebugModeTakesEffectWhenTheDialogClosesWithOK) {
  tl::frmMain* root = NewRoot();
  QAction* command = root->MenuItem(Q("mnuToolsDebug"));
  struct Case {
    const char* label;
    // Starting value for the mode, its setting and the command's tick alike.
    bool before;
    // Object name of the button that closes the dialog.
    const char* button;
    bool after;
  };
  // The box is clicked in every row, so the Cancel row, where the mode is the same before and
  // after, shows that a click alone has no effect.
  const std::vector<Case> cases = {
      {"ticked, then OK", false, "cmdOK", true},
      {"unticked, then OK", true, "cmdOK", false},
      {"ticked, then Cancel", false, "cmdCancel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The mode, the stored setting and the command's tick are brought into step before each row,
    // since the row before may have changed them.
    tl::bSQLDebugMode = c.before;
    tl::WriteSetting(Q("Settings"), Q("SQLDebugMode"), c.before ? 1 : 0);
    // Must come before setChecked, because only a checkable action can carry a tick.
    command->setCheckable(true);
    command->setChecked(c.before);
    auto dialog = LoadedDialog(root);
    dialog->show();
    // Real mouse clicks follow, and they reach the dialog only once its window is on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    QTabBar* tabs = dialog->tbsOptions->tabBar();
    tltest::ClickIn(tabs, tabs->tabRect(tl::frmOptions::kTroubleshooting).center());
    // Waits for the page to turn, up to ten seconds, instead of assuming that the click is handled
    // at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->tbsOptions->currentIndex() == tl::frmOptions::kTroubleshooting; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->chkSQLDebugMode->isVisible(); }, 10000));
    ASSERT_EQ(dialog->chkSQLDebugMode->isChecked(), c.before);
    tltest::ClickIn(dialog->chkSQLDebugMode);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->chkSQLDebugMode->isChecked() != c.before; }, 10000));
    auto* button = dialog->findChild<QPushButton*>(Q(c.button));
    ASSERT_TRUE(button);
    tltest::Press(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 10000));
    EXPECT_EQ(tl::bSQLDebugMode, c.after);
    EXPECT_EQ(Stored("SQLDebugMode"), Q(c.after ? "1" : "0"));
    EXPECT_EQ(command->isChecked(), c.after);
  }
}

// Two calls without a log file and one with it give three messages in a fixed order, which are
// then checked together.
TEST_F(OptionsFixture, ResetAndViewLogTellWhatTheyDid) {
  const QString savedLog = tl::TraceLogFile;
  // Points the trace log into the test's folder, so that the reset cannot touch a real log; the
  // former name is restored at the end.
  tl::TraceLogFile = dir + Q("/TallomirLog.txt");
  auto dialog = LoadedDialog();

  dialog->cmdViewLog_Click();
  dialog->cmdResetLog_Click();
  // Only now is there something to reset, so the second reset answers " reset" where the first
  // said " is empty".
  tltest::WriteFile(tl::TraceLogFile, "old trace\r\n");
  dialog->cmdResetLog_Click();

  ASSERT_EQ(messages.calls.size(), 3u);
  EXPECT_EQ(messages.calls[0].prompt, tl::TraceLogFile + Q(" is empty"));
  EXPECT_EQ(messages.calls[1].prompt, tl::TraceLogFile + Q(" is empty"));
  EXPECT_EQ(messages.calls[2].prompt, tl::TraceLogFile + Q(" reset"));
  for (const auto& call : messages.calls) EXPECT_EQ(call.buttons, tl::vbInformation);
  // A missing log is neither made nor left behind.
  EXPECT_FALSE(QFileInfo::exists(tl::TraceLogFile));
  tl::TraceLogFile = savedLog;
}

// The Logging box and every help page that shows it name the trace log the program writes (the
// name start-up gives it: AppGlobalsTest).
TEST_F(OptionsFixture, TheLoggingBoxAndItsHelpNameTheTraceLogTheProgramWrites) {
  const QString written = Q("TallomirLog.txt");
  auto dialog = LoadedDialog();
  EXPECT_EQ(dialog->chkLogging->text(), Q("Log to ") + written);
  const QDir help(tltest::SourcePath(Q("data/help")));
  // Captures the name up to the next blank or tag: "Log to TallomirLog.txt<" gives
  // "TallomirLog.txt".
  const QRegularExpression named(Q("Log to ([^ <]+)"));
  int pages = 0;
  for (const QString& page : help.entryList({Q("*.html")}, QDir::Files)) {
    QFile f(help.filePath(page));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page.toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    bool seen = false;
    for (const QRegularExpressionMatch& m : named.globalMatch(text)) {
      EXPECT_EQ(m.captured(1), written) << page.toStdString();
      seen = true;
    }
    // Counts pages, not mentions, so a page that names the log twice adds one.
    pages += seen ? 1 : 0;
  }
  EXPECT_GE(pages, 3);  // the dialog's page and the commands that open it
}

TEST_F(OptionsFixture, ResetWindowPositionsForgetsThemAndSaysSo) {
  tl::WriteSetting(Q("WindowPos"), Q("frmOptionsLeft"), 1200);
  auto dialog = LoadedDialog();
  dialog->cmdResetWindowPositions_Click();
  // The fallback "gone" comes back only if the position has really been removed; a reset to some
  // other number would show that number.
  EXPECT_EQ(tl::ReadSetting(Q("WindowPos"), Q("frmOptionsLeft"), Q("gone"), false).ToString(), Q("gone"));
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].prompt, Q("Remembered window positions have been reset to their defaults"));
}

TEST_F(OptionsFixture, LoadingShowsTheCaptionVersionAndTheGeneralPage) {
  auto dialog = LoadedDialog();
  EXPECT_EQ(dialog->windowTitle(), Q("Options For ") + tl::ProductTitle);
  EXPECT_EQ(dialog->lblVersion->text(), tl::ProductTitle + Q(" ") + tl::VersionText);
  EXPECT_EQ(dialog->tbsOptions->currentIndex(), tl::frmOptions::kGeneral);
  // In page order, with IDE at its place although that page is hidden: a hidden tab keeps its
  // position and its text.
  const char* captions[] = {"General", "Database", "Current Database", "Current Connection", "IDE", "Troubleshooting"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dialog->tbsOptions->tabText(i), Q(captions[i]));
  // The development page exists only in the development environment, which this program lacks.
  EXPECT_FALSE(dialog->tbsOptions->isTabVisible(tl::frmOptions::kIDE));
  // The dialog is not shown here, so isVisible would be false for any control; isVisibleTo tells
  // whether it would appear along with the dialog.
  EXPECT_FALSE(dialog->chkAuditTrail->isVisibleTo(dialog.get()));
  EXPECT_FALSE(dialog->chkOpenDBNewWindow->isVisibleTo(dialog.get()));
}

}  // namespace
