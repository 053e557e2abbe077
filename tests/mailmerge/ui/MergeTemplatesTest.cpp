// The template manager driven offscreen: templates listed by their names with their real paths,
// selection, and new, rename and remove with their refusals; the program's own templates stay.
#include "mailmerge/ui/frmMergeTemplates.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"
#include "shared/ui/Pickers.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>

#include <deque>

#include <gtest/gtest.h>

namespace {

// Templates are real files in a fresh program folder, while the name prompt and the opening of a
// file are replaced by recorders, so no test waits for a user or starts another program.
class MergeTemplatesForm : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = tl::SetMessageSink(&messages_);
    savedProgram_ = tl::ProgramFolder;
    tl::ProgramFolder = tltest::FreshDir(QStringLiteral("program"));
    // Three of these are templates, in mixed case and with an inner ".odts". The other two are
    // not: "other.odt" lacks the prefix and "mdt.odt" has no name left between prefix and
    // extension.
    for (const char* f : {"mdtLetter.odt", "MDTStatement.ODT", "mdtmy.odts.odt", "other.odt", "mdt.odt"})
      tltest::WriteFile(tl::ProgramFolder + QLatin1Char('/') + QLatin1String(f), f);
    QDir(tl::mm::UserTemplateFolder()).removeRecursively();
  }
  void TearDown() override {
    tl::ProgramFolder = savedProgram_;
    tl::SetMessageSink(previous_);
  }
  // The mode is "Select" for choosing a template and empty for managing them. The callbacks
  // capture the fixture, so the form must not outlive the test.
  std::unique_ptr<tl::mm::frmMergeTemplates> Open(const QString& mode) {
    auto form = std::make_unique<tl::mm::frmMergeTemplates>();
    form->askText = [this](const QString& prompt, const QString&, const QString& preset) {
      // Recorded as "prompt [preset]", which lets a test check what text the prompt was filled
      // with.
      asked << prompt + QStringLiteral(" [") + preset + QLatin1Char(']');
      // A prompt beyond the queued answers gets an empty text.
      if (answers.empty()) return QString();
      const QString a = answers.front();
      answers.pop_front();
      return a;
    };
    form->openFile = [this](const QString& path) { opened << path; };
    EXPECT_TRUE(form->Initialize({tl::Variant(), tl::Variant(mode), tl::Variant()}));
    return form;
  }
  QStringList Names(const tl::mm::frmMergeTemplates& f) {
    QStringList out;
    for (int i = 0; i < f.lstTemplates->count(); ++i) out << f.lstTemplates->item(i)->text();
    return out;
  }

  tl::RecordingMessageSink messages_;
  tl::MessageSink* previous_ = nullptr;
  QString savedProgram_;
  std::deque<QString> answers;
  QStringList asked, opened;
};

}  // namespace

// An empty result means the file is no template. "mdt.odt.odt" loses "mdt" and one ".odt", which
// leaves ".odt"; "mdt.odt" leaves nothing and so does not count.
TEST(TemplateNames, PrefixAndExtensionStrippedOnceInAnyCase) {
  const char* cases[][2] = {{"mdtLetter.odt", "Letter"}, {"MDTStatement.ODT", "Statement"}, {"mdtmy.odts.odt", "my.odts"},
                            {"mdt.odt.odt", ".odt"}, {"other.odt", ""}, {"mdt.odt", ""}, {"mdtLetter.doc", ""}};
  for (const auto& c : cases) EXPECT_EQ(tl::mm::TemplateNameOf(QLatin1String(c[0])), QLatin1String(c[1])) << c[0];
}

TEST_F(MergeTemplatesForm, SelectionModeLeavesTheRealPathOfTheChosenTemplate) {
  auto form = Open(QStringLiteral("Select"));
  // The order ignores case: "my.odts" stands before "Statement", where a plain character
  // comparison would put the capital S first.
  EXPECT_EQ(Names(*form), (QStringList{QStringLiteral("Letter"), QStringLiteral("my.odts"), QStringLiteral("Statement")}));
  // isVisibleTo tells whether a button would show along with its form; isVisible would be false
  // for both, as the form is not shown.
  EXPECT_FALSE(form->cmdNew->isVisibleTo(form.get()));
  EXPECT_TRUE(form->cmdSelect->isVisibleTo(form.get()));
  form->lstTemplates->setCurrentRow(2);
  form->cmdSelect->click();
  // The file's own capitals must come back. A path rebuilt from the name "Statement" would give
  // "mdtStatement.odt", which is missing where file names are case-sensitive.
  EXPECT_EQ(tl::mm::MergeTemplateResult, tl::ProgramFolder + QStringLiteral("/MDTStatement.ODT"));
  EXPECT_TRUE(QFile::exists(tl::mm::MergeTemplateResult));
  EXPECT_FALSE(tl::bDialogCancelled);
  EXPECT_EQ(form->result(), QDialog::Accepted);

  // The first dialog left a path in the global, so the empty result below shows that it was
  // cleared.
  auto closed = Open(QStringLiteral("Select"));
  closed->cmdCancel->click();
  EXPECT_TRUE(tl::bDialogCancelled);
  EXPECT_TRUE(tl::mm::MergeTemplateResult.isEmpty());
}

TEST_F(MergeTemplatesForm, NewRenameAndRemoveWorkOnTheUsersTemplates) {
  auto form = Open(QString());
  EXPECT_FALSE(form->cmdSelect->isVisibleTo(form.get()));
  form->lstTemplates->setCurrentRow(0);  // Letter
  // One click on New uses all three answers: the first is refused as invalid, the second because
  // "LETTER" matches "Letter" without regard to case, and the third is taken.
  answers = {QStringLiteral("Q3.Letter"), QStringLiteral("LETTER"), QStringLiteral("Mine")};
  form->cmdNew->click();
  ASSERT_EQ(messages_.calls.size(), 2u);
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("Invalid document name specified"));
  EXPECT_EQ(messages_.calls[1].prompt, QStringLiteral("Document template already exists"));
  EXPECT_EQ(asked.size(), 3);
  // The refused text comes back as the preset of the next prompt.
  EXPECT_TRUE(asked[2].endsWith(QStringLiteral("[LETTER]"))) << asked[2].toStdString();
  const QString mine = tl::mm::NewTemplatePath(QStringLiteral("Mine"));
  // Every template file holds its own original name, so this content proves that the new one was
  // copied from the selected Letter.
  EXPECT_EQ(tltest::ReadFile(mine), QByteArray("mdtLetter.odt"));
  // "Mine" comes last, not between "Letter" and "my.odts", so it is row 3 in the steps below.
  EXPECT_EQ(Names(*form), (QStringList{QStringLiteral("Letter"), QStringLiteral("my.odts"), QStringLiteral("Statement"),
                                       QStringLiteral("Mine")}));

  form->lstTemplates->setCurrentRow(3);
  answers = {QStringLiteral("Ours")};
  form->cmdRename->click();
  EXPECT_FALSE(QFile::exists(mine));
  EXPECT_TRUE(QFile::exists(tl::mm::NewTemplatePath(QStringLiteral("Ours"))));

  form->lstTemplates->setCurrentRow(3);
  messages_.calls.clear();
  // The answers serve the two clicks in turn: No keeps the file, Yes removes it.
  messages_.answers = {tl::vbNo, tl::vbYes};
  form->cmdRemove->click();
  EXPECT_TRUE(QFile::exists(tl::mm::NewTemplatePath(QStringLiteral("Ours"))));
  form->cmdRemove->click();
  EXPECT_FALSE(QFile::exists(tl::mm::NewTemplatePath(QStringLiteral("Ours"))));
  EXPECT_EQ(messages_.calls[0].prompt, QStringLiteral("Are you sure that you would like to remove the Ours template?"));

  // The program's own templates are not removed; the refusal is said.
  form->lstTemplates->setCurrentRow(0);
  messages_.calls.clear();
  messages_.answers = {tl::vbYes};
  form->cmdRemove->click();
  EXPECT_TRUE(QFile::exists(tl::ProgramFolder + QStringLiteral("/mdtLetter.odt")));
  // The first message is the question, answered Yes, and the second is the refusal.
  ASSERT_EQ(messages_.calls.size(), 2u);
  EXPECT_EQ(messages_.calls[1].prompt,
            QStringLiteral("Error removing document template. Make sure the merge document template is closed."));

  form->lstTemplates->setCurrentRow(1);
  form->cmdEdit->click();
  EXPECT_EQ(opened, QStringList{tl::ProgramFolder + QStringLiteral("/mdtmy.odts.odt")});
}

TEST_F(MergeTemplatesForm, WithoutTemplatesTheButtonsDoNothing) {
  // Replaces the folder filled by SetUp; TearDown still restores the one saved before it.
  tl::ProgramFolder = tltest::FreshDir(QStringLiteral("empty"));
  auto form = Open(QString());
  EXPECT_EQ(form->lstTemplates->count(), 0);
  // An answer is ready, so a New that did ask would be given a usable name; the empty lists below
  // show that no button got that far.
  answers = {QStringLiteral("New")};
  for (QPushButton* b : {form->cmdNew, form->cmdRename, form->cmdRemove, form->cmdEdit}) b->click();
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(messages_.calls.empty());
}
