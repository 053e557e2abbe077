// The update script: lines, macros and commands, each through a whole run on a cabinet made by
// gcab and a target folder of its own.
#include <gtest/gtest.h>

#include <QFile>

#include "UpdaterTestSupport.h"
#include "updater/UpdateScript.h"
#include "updater/UpdaterUtils.h"

using namespace tl::updater;

namespace {

// Runs update scripts against a cabinet and an empty target, then looks at three results: the
// outcome, the files left in the target and the texts shown. The struct keeps these together, so
// they can still be read when the UpdateScript object is gone. Most tests go through RunScript and
// compare the sorted file list; the macro test works on text alone and the last one alters a name
// inside the cabinet first.
struct ScriptRun {
  QString target;
  updtest::RecordingView view;
  RunOutcome outcome;
};

// The script file gets a folder apart from the target, so it never appears among the installed
// files. An empty lc gives the English texts.
std::unique_ptr<ScriptRun> RunScript(const QByteArray& script, const QString& cabPath, const QString& lc = {}) {
  auto run = std::make_unique<ScriptRun>();
  run->target = tltest::FreshDir(QStringLiteral("target"));
  const QString scriptPath = tltest::WriteFile(tltest::FreshDir(QStringLiteral("scp")) + QStringLiteral("/update.scp"), script);
  CabFile cab;
  cab.CabName = cabPath;
  clsUpdateLanguage texts;
  texts.lc = lc;
  UpdateScript s(cab, run->target, texts, run->view);
  run->outcome = s.Run(scriptPath);
  return run;
}

QStringList FilesBelow(const QString& root) {
  QStringList got;
  // Hidden files are included so that anything the install leaves in its own dot folders is
  // noticed. Empty folders do not appear, since only files are asked for.
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) got << QDir(root).relativeFilePath(it.next());
  // The iterator promises no order, so the expected lists in the tables have to be sorted as well.
  got.sort();
  return got;
}

TEST(UpdaterScript, MacrosAreReplacedWithRegardToCase) {
  updtest::RecordingView view;
  CabFile cab;
  clsUpdateLanguage texts;
  // ReplaceMacros works on the text of the line, so /opt/t need not exist here.
  UpdateScript s(cab, QStringLiteral("/opt/t"), texts, view);
  // The documents folder ends with a slash when there is one, while $app$ stands for the target
  // without it. That is why $mydocs$Templates needs no separator of its own but $app$\x does.
  const QString docs = MyDocumentsFolder();
  struct Case {
    QString line;
    QString replaced;
  } cases[] = {
      {"copy,a.dll,$app$", "copy,a.dll,/opt/t"},
      {"copy,a.dll,$APP$", "copy,a.dll,$APP$"},
      {"copy,a.dll,$app$\\x,$app$", "copy,a.dll,/opt/t\\x,/opt/t"},
      {"copy,a.dll,$win$", "copy,a.dll,/opt/t/win"},
      {"copy,a.dll,$winsys$", "copy,a.dll,/opt/t/winsys"},
      {"copy,a.dll,$mydocs$Templates", "copy,a.dll," + docs + "Templates"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.ReplaceMacros(c.line), c.replaced) << c.line.toStdString();
}

TEST(UpdaterScript, EachLineDoesWhatItsCommandSays) {
  const QString cab = updtest::MakeCab({{QStringLiteral("a.dll"), "A"}, {QStringLiteral("sub/b.dll"), "B"}});
  // An empty name takes the whole cabinet and keeps its folders: with a.dll and sub/b.dll, a copy
  // to $app$\Help gives Help/a.dll and Help/sub/b.dll. The rows also end their lines with \r\n, \n
  // or \r alone, and all three must be accepted.
  struct Case {
    const char* what;
    QByteArray script;
    bool installed;
    QStringList files;     // in the target afterwards
    int messages;
  } cases[] = {
      {"command in any case", "COPY,a.dll,$app$\r\n", true, {"a.dll"}, 0},
      {"macro in other case is a literal folder inside the target", "copy,a.dll,$APP$\n", true, {"$APP$/a.dll"}, 0},
      {"every file into a folder", "copy,,$app$\\Help\r", true, {"Help/a.dll", "Help/sub/b.dll"}, 0},
      {"folder from the cabinet", "copy,sub\\b.dll,$app$\r\n", true, {"sub/b.dll"}, 0},
      {"comment and blank-led comment", "  ;copy,a.dll,$app$\r\n\r\n; x\r\n", true, {}, 0},
      {"command with a blank is ignored", "copy ,a.dll,$app$\r\n", true, {}, 0},
      {"unknown command is ignored", "move,a.dll,$app$\r\nfrobnicate\r\n", true, {}, 0},
      {"fields past the third are ignored", "copy,a.dll,$app$/X,Y,1,2,3,4,5,6,7\r\n", true, {"X/a.dll"}, 0},
      {"a script without commands completes", "", true, {}, 0},
      {"a name the cabinet lacks fails and installs nothing", "copy,a.dll,$app$\r\ncopy,zz.dll,$app$\r\n", false, {}, 1},
      {"a folder outside the program fails", "copy,a.dll,$app$/../elsewhere\r\n", false, {}, 1},
      {"the documents folder is outside the program", "copy,a.dll,$mydocs$Templates\r\n", false, {}, 1},
      {"the install's own folders are refused", "copy,a.dll,$app$/.tlupdate-journal\r\n", false, {}, 1},
  };
  for (const Case& c : cases) {
    auto run = RunScript(c.script, cab);
    // Opened and installed are separate answers: a script that was read but had a failing line is
    // opened and not installed.
    EXPECT_TRUE(run->outcome.opened) << c.what;
    EXPECT_EQ(run->outcome.installed, c.installed) << c.what;
    // In the row that asks for zz.dll the copy of a.dll before it is good, yet the list must be
    // empty: one failed line holds back the whole update.
    EXPECT_EQ(FilesBelow(run->target), c.files) << c.what;
    EXPECT_EQ(run->view.messages.size(), c.messages) << c.what << ": " << run->view.messages.join("|").toStdString();
    ASSERT_FALSE(run->view.statuses.isEmpty());
    EXPECT_EQ(run->view.statuses.back(), c.installed ? QStringLiteral("Update Complete")
                                                     : QStringLiteral("Update completed with errors"))
        << c.what;
    EXPECT_EQ(run->view.explanations.front(), QStringLiteral("Please wait while the updates are installed."));
  }
}

TEST(UpdaterScript, ShowsItsProgressAndFailuresInTheUsersLanguage) {
  const QString cab = updtest::MakeCab({{QStringLiteral("a.dll"), "A"}});
  // A failing line does not end the run. The second line fails, but the two after it are still
  // tried and reported, so one run gives three messages. The reg line fails because the content of
  // a.dll is a single letter.
  auto run = RunScript("copy,a.dll,$app$\r\ncopy,zz.dll,$app$\r\nreg,$app$/a.dll\r\nunreg,$app$/none.so\r\n", cab);
  EXPECT_EQ(run->view.statuses,
            (QStringList{"Copying a.dll to " + run->target, "Copying zz.dll to " + run->target,
                         "Registering " + run->target + "/a.dll", "Unregistering " + run->target + "/none.so",
                         "Update completed with errors"}));
  EXPECT_EQ(run->view.messages, (QStringList{"Unable to extract zz.dll", "Unable to register " + run->target + "/a.dll",
                                             "Unable to unregister " + run->target + "/none.so"}));
  EXPECT_EQ(run->view.explanations.back(), QStringLiteral("The update was not installed: your program is unchanged."));

  auto es = RunScript("copy,a.dll,$app$\r\n", cab, QStringLiteral("ES"));
  EXPECT_EQ(es->view.statuses, (QStringList{"Copiando a.dll para " + es->target, QString::fromUtf8("Actualización Completada")}));
  EXPECT_EQ(es->view.explanations.back(), QStringLiteral("Actualizaciones han sido instaladas"));

  // A script that cannot be opened: message 7 with its path, nothing else.
  updtest::RecordingView view;
  // This cabinet has no name, yet the one message is about the script: opening the script comes
  // before anything that needs the cabinet.
  CabFile none;
  clsUpdateLanguage texts;
  UpdateScript s(none, tltest::FreshDir(QStringLiteral("t")), texts, view);
  const RunOutcome outcome = s.Run(QStringLiteral("/nonexistent/update.scp"));
  EXPECT_FALSE(outcome.opened);
  EXPECT_EQ(view.messages, QStringList{QStringLiteral("Unable to open /nonexistent/update.scp")});
  // A run that never opened its script shows no closing status, unlike one that opened it and
  // failed.
  EXPECT_TRUE(view.statuses.isEmpty());
}

TEST(UpdaterScript, AnExtractionErrorNamesTheFileAndTheReason) {
  const QString cab = updtest::MakeCab({{QStringLiteral("zz/evil.txt"), "E"}});
  // Both names are 11 characters long, as PatchCab demands. The stored name has a backslash
  // although MakeCab was given a slash.
  ASSERT_TRUE(updtest::PatchCab(cab, "zz\\evil.txt", "..\\evil.txt"));
  auto run = RunScript("copy,,$app$\r\n", cab);
  EXPECT_FALSE(run->outcome.installed);
  ASSERT_EQ(run->view.messages.size(), 1);
  EXPECT_TRUE(run->view.messages[0].startsWith(QStringLiteral("Unable to install . Please make sure that Excel is closed.\n\n")));
  EXPECT_TRUE(run->view.messages[0].endsWith(
      QStringLiteral("\n\nThe filename, directory name, or volume label syntax is incorrect.")));
  // The parent of the target is where ..\evil.txt would have landed.
  EXPECT_FALSE(QFile::exists(QFileInfo(run->target).path() + QStringLiteral("/evil.txt")));
  // For an empty folder the python script prints just a line end. A hash run that failed would
  // give an empty result instead, so this cannot pass by accident.
  EXPECT_EQ(updtest::TreeHash(run->target), QByteArray("\n"));
}

}  // namespace
