/*
 * Drives the archive contents dialog through its public buttons and grid, with the outside world
 * replaced by hooks and a message sink that record what they are given. The fixture builds a real
 * archive on disk, lists it into the dialog and shows it. A test then clicks a button or sends a
 * key and compares the recorded calls, the grid texts, the clipboard and the files on disk. Hooks
 * and sink are process-wide state, so the fixture puts back the earlier ones after a test.
 * Unloading is seen through a QPointer that turns null once the deferred delete has been run.
 */
#include "shared/ui/frmArchive.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include "shared/AppGlobals.h"
#include "shared/DatabaseArchive.h"
#include "shared/Log.h"
#include "support/TestEnv.h"

namespace {

// Written by the hooks while a click is being handled and read by the test afterwards.
// browseAnswer goes the other way: the test sets it before the click, and the folder hook returns
// it.
struct HookCalls {
  QStringList browse;  // "title|initial folder"
  QString browseAnswer;
  QStringList opened;
  QPointer<QWidget> dialog;  // the dialog under test, to see its state when a hook runs
  // Starts as true so that an open hook which never ran can't pass for a dialog that was hidden in
  // time.
  bool dialogVisibleAtOpen = true;
  QWidget* browseOwner = nullptr;
  QWidget* printOwner = nullptr;
  QTableView* printGrid = nullptr;
  QString printTitle;
  QStringList excel;  // "display|sheet|comment|append"
  // Has to be sampled inside the Excel hook, because the wait cursor is gone again by the time the
  // click returns.
  bool busyCursorDuringExcel = false;
  QStringList localized;
};

// Each test gets a recording message sink, hooks that record, and an archive with two files.
class ArchiveDialogTest : public ::testing::Test {
 protected:
  // The sink goes in before the archive is made, so a message raised while making it is recorded
  // and stops the test at the ASSERT below. The lambdas capture the fixture rather than a copy of
  // the record, so a test may replace calls_ as a whole and the hooks go on writing to the new
  // one.
  void SetUp() override {
    previousSink_ = tl::SetMessageSink(&sink_);
    tl::ArchiveDialogHooks hooks;
    hooks.browseForFolder = [this](const QString& title, const QString& initial, QWidget* owner) {
      calls_.browse << title + "|" + initial;
      calls_.browseOwner = owner;
      return calls_.browseAnswer;
    };
    hooks.openDatabase = [this](const QString& folder) {
      calls_.opened << folder;
      // A dialog already destroyed leaves the QPointer null and counts as not visible.
      calls_.dialogVisibleAtOpen = calls_.dialog && calls_.dialog->isVisible();
    };
    hooks.printGrid = [this](QWidget* owner, QTableView* grid, const QString& title) {
      calls_.printOwner = owner;
      calls_.printGrid = grid;
      calls_.printTitle = title;
    };
    hooks.copyGridToExcel = [this](QTableView*, const QString& display, const QString& sheet, const QString& comment,
                                   bool append) {
      calls_.excel << QStringList{display, sheet, comment, append ? "1" : "0"}.join('|');
      calls_.busyCursorDuringExcel =
          QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    hooks.localizeForm = [this](QWidget* form) { calls_.localized << form->objectName(); };
    previousHooks_ = tl::SetArchiveDialogHooks(hooks);

    const QString dir = tltest::FreshDir(QStringLiteral("dlg"));
    cabFolder_ = dir + "/arc";
    QDir().mkpath(cabFolder_);
    const QString db = tltest::WriteFile(dir + "/db/a.db", QByteArray(2048, 'd'));
    const QString doc = tltest::WriteFile(dir + "/db/Doc 1.doc", "document");
    const QString manifest = tltest::WriteFile(dir + "/db/" + tl::ArchiveManifestName(), "svArchive");
    cab_ = cabFolder_ + "/a.cab";
    tl::MakeArchive(cab_, {QString(), db, doc, manifest});
    ASSERT_TRUE(sink_.calls.empty());
  }

  // The sink is a member of the fixture and the hooks hold its address, so both must be out of use
  // before the fixture is destroyed; a later dialog would otherwise call into a dead object.
  void TearDown() override {
    tl::SetArchiveDialogHooks(previousHooks_);
    tl::SetMessageSink(previousSink_);
  }

  // Opens the dialog the way the workspace's extract command does.
  tl::frmArchive* OpenDialog() {
    // The parent owns the dialog: when a failed ASSERT leaves a test before its own delete, owner_
    // still destroys the dialog along with the fixture.
    auto* dlg = new tl::frmArchive(&owner_);
    dlg->cabFile = cab_;
    dlg->fldr = cabFolder_;
    dlg->FillGrid(tl::ListArchive(cab_));
    dlg->framGrid->setTitle(QStringLiteral("Archive: a.cab"));
    dlg->show();
    return dlg;
  }

  // A control-key press as the keyboard delivers it: the key, the modifier and its control code.
  static void PressCtrl(QWidget* w, Qt::Key key, char code) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, QString(QChar(code)));
    QApplication::sendEvent(w, &press);
  }

  // Objects given to deleteLater wait for an event loop, and none runs here, so their delete
  // events are sent by hand. Tests that expect the dialog to stay call this too, since without it
  // an unwanted unload would go unseen.
  static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  QWidget owner_;
  tl::RecordingMessageSink sink_;
  HookCalls calls_;
  QString cab_;
  QString cabFolder_;

 private:
  tl::MessageSink* previousSink_ = nullptr;
  tl::ArchiveDialogHooks previousHooks_;
};

TEST_F(ArchiveDialogTest, ControlsCaptionsAndLocalisation) {
  QPointer<tl::frmArchive> dlg = OpenDialog();
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Archive Contents"));
  EXPECT_FALSE(dlg->isModal());
  EXPECT_EQ(dlg->parentWidget(), &owner_);
  // A list of exactly one name also shows that the form was localised once, not twice.
  EXPECT_EQ(calls_.localized, QStringList{"frmArchive"});
  struct Case {
    QPushButton* button;
    const char* name;
    const char* tip;
  } cases[] = {
      {dlg->cmdExtract, "cmdExtract", "Extract files from archive to a location on disk"},
      {dlg->cmdDone, "cmdDone", "Close archive"},
      {dlg->cmdPrint, "cmdPrint", "Print archive directory grid"},
      {dlg->cmdCopy, "cmdCopy", "Copy archive directory grid to the clipboard"},
      {dlg->cmdToExcel, "cmdToExcel", "Copy to Excel"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.button->objectName(), QString::fromLatin1(c.name));
    EXPECT_EQ(c.button->toolTip(), QString::fromLatin1(c.tip)) << c.name;
    EXPECT_TRUE(c.button->isVisible()) << c.name;
  }
  EXPECT_FALSE(dlg->cmdHelp->isVisible());
  EXPECT_EQ(dlg->Grid->parentWidget(), dlg->framGrid);
  delete dlg.data();
}

TEST_F(ArchiveDialogTest, GridShowsOneRowPerFileThenTheTotal) {
  QPointer<tl::frmArchive> dlg = OpenDialog();
  QTableWidget* g = dlg->Grid;
  ASSERT_EQ(g->columnCount(), 3);
  EXPECT_EQ(g->horizontalHeaderItem(0)->text(), QStringLiteral("File Name"));
  EXPECT_EQ(g->horizontalHeaderItem(1)->text(), QStringLiteral("File Size"));
  EXPECT_EQ(g->horizontalHeaderItem(2)->text(), QStringLiteral("Date"));
  // The marker file is no row of its own; sizes are in KB ("#,###": under half a KB shows none).
  ASSERT_EQ(g->rowCount(), 3);
  EXPECT_EQ(g->item(0, 0)->text(), QStringLiteral("a.db"));
  EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("2 KB"));
  // The files are written anew by the fixture, so their time differs from run to run and just the
  // length of the text can be compared.
  EXPECT_EQ(g->item(0, 2)->text().size(), 20);
  EXPECT_EQ(g->item(1, 0)->text(), QStringLiteral("Doc 1.doc"));
  EXPECT_EQ(g->item(1, 1)->text(), QStringLiteral(" KB"));
  // The total counts the marker's nine bytes too: 2048 + 8 + 9 bytes.
  EXPECT_EQ(g->item(2, 0)->text(), QStringLiteral("Total"));
  // 2065 bytes are 2.02 KB, shown as 2; as megabytes they are 0.002, which shows as .00 with no
  // leading zero.
  EXPECT_EQ(g->item(2, 1)->text(), QStringLiteral("2 KB"));
  EXPECT_EQ(g->item(2, 2)->text(), QStringLiteral(".00 MB"));
  delete dlg.data();
}

// Feeds the grid a hand-made listing, so sizes can be large without large files. The first element
// is the number of files, then comes one "time|bytes|name" text per file, and last the total in
// bytes: 5242880 + 9 + 1536 = 5244425.
TEST_F(ArchiveDialogTest, SizesAndTotalsInKilobytesAndMegabytes) {
  QPointer<tl::frmArchive> dlg = new tl::frmArchive(&owner_);
  dlg->FillGrid({tl::Variant(3), tl::Variant(QStringLiteral("2026-01-02 03:04:05|5242880|big.db")),
                 tl::Variant(QStringLiteral("2026-01-02 03:04:05|9|TallomirArchive.txt")),
                 tl::Variant(QStringLiteral("2026-01-02 03:04:05|1536|tallomirarchive.txt")),
                 tl::Variant(QStringLiteral("5244425"))});
  QTableWidget* g = dlg->Grid;
  ASSERT_EQ(g->rowCount(), 3);  // only the marker's exact name is left out
  EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("5,120 KB"));
  EXPECT_EQ(g->item(1, 0)->text(), QStringLiteral("tallomirarchive.txt"));
  EXPECT_EQ(g->item(1, 1)->text(), QStringLiteral("2 KB"));  // 1.5 KB
  // 5244425 / 1024 is 5121.5, rounded up to 5,122; divided by 1024 again it is 5.001, shown as
  // 5.00.
  EXPECT_EQ(g->item(2, 1)->text(), QStringLiteral("5,122 KB"));
  EXPECT_EQ(g->item(2, 2)->text(), QStringLiteral("5.00 MB"));
  // The alignment value may carry a vertical flag as well, hence the mask before comparing.
  EXPECT_EQ(g->item(2, 1)->textAlignment() & Qt::AlignRight, Qt::AlignRight);
  delete dlg.data();
}

TEST_F(ArchiveDialogTest, CancellingTheFolderChoiceExtractsNothingAndKeepsTheDialog) {
  QPointer<tl::frmArchive> dlg = OpenDialog();
  calls_.browseAnswer = QString();
  dlg->cmdExtract->click();
  FlushDeletes();
  ASSERT_FALSE(dlg.isNull());
  EXPECT_TRUE(dlg->isVisible());
  // The folder choice starts at the folder held in fldr, which OpenDialog set to the archive's
  // own.
  EXPECT_EQ(calls_.browse, QStringList{"Select destination folder|" + cabFolder_});
  EXPECT_EQ(calls_.browseOwner, dlg.data());
  EXPECT_TRUE(sink_.calls.empty());
  EXPECT_EQ(QDir(cabFolder_).entryList(QDir::Files), QStringList{"a.cab"});
  EXPECT_EQ(dlg->fldr, QString());  // the answer, even an empty one, becomes the folder
  delete dlg.data();
}

TEST_F(ArchiveDialogTest, ExtractThenAnswerTheOpenQuestion) {
  struct Case {
    int answer;
    bool opens;
  } cases[] = {{tl::vbNo, false}, {tl::vbYes, true}};
  for (const Case& c : cases) {
    // Both answers run in one test, so the record and the sink are emptied first; otherwise the
    // second pass would see the first one's question and still hold its dialog pointer.
    calls_ = HookCalls();
    sink_.calls.clear();
    const QString out = tltest::FreshDir(QStringLiteral("dlgout"));
    calls_.browseAnswer = out;
    // The answer must be in place before the click, as the question is asked while the click is
    // being handled.
    sink_.answers = {c.answer};
    QPointer<tl::frmArchive> dlg = OpenDialog();
    calls_.dialog = dlg.data();
    dlg->cmdExtract->click();
    FlushDeletes();

    // QDir sorts by name without regard to case unless told otherwise, which puts a.db before Doc
    // 1.doc.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), (QStringList{"a.db", "Doc 1.doc"}));  // manifest removed
    ASSERT_EQ(sink_.calls.size(), 1u);
    EXPECT_EQ(sink_.calls[0].prompt, "Archived contents extracted to:\n\n" + out +
                                         "\n\nWould you like to open the extracted database(s)?");
    EXPECT_EQ(sink_.calls[0].buttons, tl::vbYesNo | tl::vbQuestion);
    EXPECT_EQ(sink_.calls[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(calls_.opened, c.opens ? QStringList{out} : QStringList());
    EXPECT_FALSE(c.opens && calls_.dialogVisibleAtOpen) << "the dialog hides before the database opens";
    EXPECT_TRUE(dlg.isNull()) << "the dialog unloads after either answer";
  }
}

TEST_F(ArchiveDialogTest, FailedExtractionAsksNothingAndKeepsTheDialog) {
  QPointer<tl::frmArchive> dlg = OpenDialog();
  // The file is spoiled after the dialog has listed it, so the grid is filled from a good archive
  // and the extraction is the first to meet the bad one.
  tltest::WriteFile(cab_, "no longer a cabinet");
  const QString out = tltest::FreshDir(QStringLiteral("dlgbad"));
  calls_.browseAnswer = out;
  dlg->cmdExtract->click();
  FlushDeletes();
  ASSERT_FALSE(dlg.isNull());
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].buttons, tl::vbCritical);
  EXPECT_TRUE(calls_.opened.isEmpty());
  EXPECT_TRUE(QDir(out).isEmpty());
  // The chosen folder is kept although nothing was extracted into it.
  EXPECT_EQ(dlg->fldr, out);
  delete dlg.data();
}

TEST_F(ArchiveDialogTest, DoneUnloads) {
  QPointer<tl::frmArchive> dlg = OpenDialog();
  dlg->cmdDone->click();
  FlushDeletes();
  EXPECT_TRUE(dlg.isNull());
}

TEST_F(ArchiveDialogTest, CopyPutsTheWholeGridOnTheClipboard) {
  QPointer<tl::frmArchive> dlg = OpenDialog();
  // Known text is put there first, so what an earlier test copied can't make this one pass.
  QGuiApplication::clipboard()->setText(QStringLiteral("old"));
  dlg->cmdCopy->click();
  const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QStringLiteral("File Name\tFile Size\tDate"));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("a.db\t2 KB\t")));
  EXPECT_EQ(lines[3], QStringLiteral("Total\t2 KB\t.00 MB"));
  // The button leaves the whole grid selected: three rows of three columns.
  EXPECT_EQ(dlg->Grid->selectedItems().size(), 9);
  ASSERT_EQ(sink_.calls.size(), 1u);
  EXPECT_EQ(sink_.calls[0].prompt, QStringLiteral("Contents of grid copied to clipboard."));
  EXPECT_EQ(sink_.calls[0].buttons, tl::vbInformation);
  delete dlg.data();
}

TEST_F(ArchiveDialogTest, CtrlAAndCtrlCInTheGrid) {
  QPointer<tl::frmArchive> dlg = OpenDialog();
  QTableWidget* g = dlg->Grid;
  g->clearSelection();
  // Rows 1 to 2 and columns 0 to 1. A partial selection is copied without the header line, while
  // the full selection further down brings the header along.
  g->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 1), true);
  PressCtrl(g, Qt::Key_C, 3);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Doc 1.doc\t KB\nTotal\t2 KB"));

  PressCtrl(g, Qt::Key_A, 1);
  EXPECT_EQ(g->selectedItems().size(), 9);
  PressCtrl(g, Qt::Key_C, 3);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("File Name\tFile Size\tDate\na.db\t")));
  EXPECT_TRUE(sink_.calls.empty()) << "the keys copy without a message";
  delete dlg.data();
}

TEST_F(ArchiveDialogTest, PrintHandsTheGridAndTheGroupCaptionToThePreview) {
  QPointer<tl::frmArchive> dlg = OpenDialog();
  dlg->cmdPrint->click();
  EXPECT_EQ(calls_.printOwner, dlg.data());
  EXPECT_EQ(calls_.printGrid, dlg->Grid);
  // The title is the group box caption set in OpenDialog, not the window's title.
  EXPECT_EQ(calls_.printTitle, QStringLiteral("Archive: a.cab"));
  EXPECT_TRUE(sink_.calls.empty());
  delete dlg.data();
}

TEST_F(ArchiveDialogTest, ExcelGetsTheFixedNamesAndAppends) {
  QPointer<tl::frmArchive> dlg = OpenDialog();
  dlg->cmdToExcel->click();
  EXPECT_EQ(calls_.excel, QStringList{"Archive Grid|Archives|Archives|1"});
  EXPECT_TRUE(calls_.busyCursorDuringExcel);
  // No override cursor may remain after the click, or the whole application would go on showing
  // the wait cursor.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  delete dlg.data();
}

TEST_F(ArchiveDialogTest, WithoutPrintOrExcelTheUserIsTold) {
  tl::ArchiveDialogHooks none;
  // Empty hooks are set before the dialog is made, so it also has to open without a localising
  // hook. The recording ones are put back ahead of the ASSERT, which could leave the test early.
  const tl::ArchiveDialogHooks mine = tl::SetArchiveDialogHooks(none);
  QPointer<tl::frmArchive> dlg = OpenDialog();
  dlg->cmdPrint->click();
  dlg->cmdToExcel->click();
  tl::SetArchiveDialogHooks(mine);
  ASSERT_EQ(sink_.calls.size(), 2u);
  EXPECT_TRUE(sink_.calls[0].prompt.contains(QStringLiteral("Printing is not available")));
  EXPECT_TRUE(sink_.calls[1].prompt.contains(QStringLiteral("not available")));
  EXPECT_EQ(sink_.calls[1].buttons, tl::vbInformation);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  delete dlg.data();
}

}  // namespace
