// The word processor as the program drives it: attaching to the running session or starting one,
// who closes a session, showing documents in the desktop's word processor, opening, creating and
// saving documents, and the refused mail-merge members.
#include "mailmerge/clsWord.h"

#include "support/TestEnv.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

using tl::mm::clsWord;
using tl::mm::MemoryDocument;

namespace {

class Word : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = tl::mm::SetDocumentOpener([this](const QString& path) {
      shown << path;
      return true;
    });
    MemoryDocument::Store().clear();
  }
  void TearDown() override { tl::mm::SetDocumentOpener(previous_); }
  tl::mm::DocumentOpener previous_;
  QStringList shown;
};

}  // namespace

TEST_F(Word, AttachesToTheRunningSessionAndClosesOnlyOneItStarted) {
  ASSERT_FALSE(tl::mm::WordSession::Running());
  {
    clsWord first;
    ASSERT_TRUE(first.Init(false, false, false));
    EXPECT_TRUE(first.bQuit) << "none ran: started";
    ASSERT_TRUE(first.CreateBlankDoc(QStringLiteral("mem:a"), true));
    {
      clsWord second;
      ASSERT_TRUE(second.Init(false, false, false));
      EXPECT_FALSE(second.bQuit);
      EXPECT_EQ(second.oWordApp, first.oWordApp);
      EXPECT_EQ(second.Doc()->FullName(), QStringLiteral("mem:a"));
      clsWord fresh;
      ASSERT_TRUE(fresh.Init(false, false, true));
      EXPECT_TRUE(fresh.bQuit);
      EXPECT_NE(fresh.oWordApp, first.oWordApp) << "a new instance even when one runs";
      EXPECT_FALSE(fresh.Doc());
    }
    // The attached instance went; the session and its document stay.
    EXPECT_EQ(first.oWordApp->Count(), 1);
    EXPECT_EQ(tl::mm::WordSession::Running(), first.oWordApp);
  }
  EXPECT_FALSE(tl::mm::WordSession::Running());
}

TEST_F(Word, ShowingTheSessionHandsItsDocumentsToTheWordProcessor) {
  struct Case {
    bool visible, embedded, wasVisible, expectVisible;
  };
  // Embedded leaves the visibility as it was; otherwise Init sets it, hiding a shown session too.
  const Case cases[] = {{true, false, false, true}, {false, false, true, false}, {true, true, false, false}, {false, true, true, true}};
  for (const Case& c : cases) {
    clsWord running;
    ASSERT_TRUE(running.Init(c.wasVisible, false, false));
    clsWord w;
    ASSERT_TRUE(w.Init(c.visible, c.embedded, false));
    EXPECT_EQ(w.Visible(), c.expectVisible) << c.visible << c.embedded << c.wasVisible;
  }
  clsWord none;
  EXPECT_FALSE(none.Visible());
  none.Visible(true);  // no session: nothing happens
  EXPECT_FALSE(none.Visible());

  const QString dir = tltest::FreshDir(QStringLiteral("word-show"));
  clsWord w;
  ASSERT_TRUE(w.Init(false, false, false));
  ASSERT_TRUE(w.CreateBlankDoc(dir + QStringLiteral("/one.odt"), true));
  ASSERT_TRUE(w.CreateBlankDoc(dir + QStringLiteral("/two.odt"), true));
  EXPECT_TRUE(shown.isEmpty()) << "hidden: nothing shown";
  w.Visible(true);
  EXPECT_EQ(shown, (QStringList{dir + QStringLiteral("/one.odt"), dir + QStringLiteral("/two.odt")}));
  w.Visible(true);
  EXPECT_EQ(shown.size(), 2) << "shown once, not again";
  ASSERT_TRUE(w.ActivateDocument(QStringLiteral("one.odt")));
  EXPECT_TRUE(w.SetFocus());
  EXPECT_EQ(shown.back(), dir + QStringLiteral("/one.odt"));
  EXPECT_FALSE(w.ActivateDocument(QStringLiteral("three.odt")));
}

TEST_F(Word, DocumentsOpenOnceAndSaveOnlyWhenWritable) {
  const QString dir = tltest::FreshDir(QStringLiteral("word-docs"));
  const QString path = dir + QStringLiteral("/letter.odt");
  clsWord w;
  ASSERT_TRUE(w.Init(false, false, true));
  // Created and saved, then closed: the file is there, the session holds nothing.
  EXPECT_FALSE(w.CreateBlankDoc(path, false));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(w.oWordApp->Count(), 0);

  auto doc = w.OpenDoc(path, false);
  ASSERT_TRUE(doc);
  EXPECT_EQ(w.OpenDoc(dir + QStringLiteral("/./letter.odt"), false), doc) << "not opened a second time";
  doc->AddParagraph(QStringLiteral("Dear [Name],"));
  ASSERT_TRUE(w.Save()) << w.ErrorText().toStdString();
  tl::mm::OdtDocument back;
  ASSERT_TRUE(back.Open(path));
  EXPECT_EQ(back.Text(), QStringLiteral("Dear [Name],\r"));
  // An open document of the name is neither made again nor saved; without keeping it, closed.
  doc->AddParagraph(QStringLiteral("unsaved"));
  EXPECT_EQ(w.CreateBlankDoc(path, true), doc);
  EXPECT_FALSE(w.CreateBlankDoc(path, false));
  EXPECT_EQ(w.oWordApp->Count(), 0);
  ASSERT_TRUE(back.Open(path));
  EXPECT_EQ(back.Text(), QStringLiteral("Dear [Name],\r"));

  auto readOnly = w.OpenDoc(path, true);
  ASSERT_TRUE(readOnly);
  readOnly->AddParagraph(QStringLiteral("changed"));
  EXPECT_FALSE(w.Save());
  EXPECT_FALSE(w.OpenDoc(dir + QStringLiteral("/missing.odt"), false));
  EXPECT_FALSE(w.ErrorText().isEmpty());
  clsWord empty;
  EXPECT_FALSE(empty.Save());
  EXPECT_FALSE(empty.OpenDoc(path, false));
  EXPECT_FALSE(empty.ScreenUpdating(false).has_value());
  EXPECT_EQ(w.ScreenUpdating(false), std::optional<bool>(false));
  EXPECT_EQ(w.ScreenUpdating(), std::optional<bool>(false));
  // The word processor's own mail merge is refused, whatever the table.
  EXPECT_FALSE(w.mmOpenDataSource(dir + QStringLiteral("/work.db"), QStringLiteral("Customers")));
  EXPECT_FALSE(w.mmOpenDataSource(dir + QStringLiteral("/work.db"), QString()));
  EXPECT_FALSE(w.mmExec());
}
