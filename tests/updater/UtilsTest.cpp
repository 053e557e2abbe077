// The updater's utilities and texts, as tables of cases.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/TestEnv.h"
#include "updater/UpdateLanguage.h"
#include "updater/UpdaterUtils.h"

using namespace tl::updater;

namespace {

// Checks the text, path and language helpers against tables of inputs and expected results.
// Several helpers answer through the caller's variables, so the tests give them copies, filled
// with a marker where leftovers could hide, and look at them after the call. Only the folder test
// changes the disk; the others compare strings. The path cases mix slashes and backslashes because
// scripts may use either.
TEST(UpdaterSplitFields, CountsAndFillsFieldsAsTheLineSays) {
  struct Case {
    const char* text;
    int largest;
    QStringList fields;  // fields 1.. that must be filled (the rest of 1..8 must be empty)
    const char* count;
  } cases[] = {
      {"a,b,c", 8, {"a", "b", "c"}, "3"},
      {"a,b,", 8, {"a", "b"}, "2"},
      {",a", 8, {"", "a"}, "2"},
      {"a,,b", 8, {"a", "", "b"}, "3"},
      {"", 8, {""}, "1"},
      {"copy, a.dll", 8, {"copy", " a.dll"}, "2"},
      {"C:\\A B\\update.cab,C:\\A B\\brivex.exe,C:\\A B", 8, {"C:\\A B\\update.cab", "C:\\A B\\brivex.exe", "C:\\A B"}, "3"},
      // Past the eighth field the rest is ignored, never written beyond the table.
      {"1,2,3,4,5,6,7,8,9,10", 8, {"1", "2", "3", "4", "5", "6", "7", "8"}, "8"},
      {"a,b,c", 2, {"a", "b"}, "2"},
  };
  for (const Case& c : cases) {
    FieldTable fields;
    // The marker tells a field that was emptied from one that was never touched.
    fields.fill(QStringLiteral("stale"));
    QString text = QString::fromUtf8(c.text);
    int largest = c.largest;
    // Field 0 receives the count as text. A comma at the very end opens no new field, so "a,b,"
    // counts 2, but an empty line still counts 1. With largest = 2, "a,b,c" leaves just "b" in
    // field 2: the rest is dropped, not joined on.
    SplitFields(text, fields, largest);
    EXPECT_EQ(fields[0], QLatin1String(c.count)) << c.text;
    for (int i = 1; i <= c.largest; ++i) {
      // The table counts its fields from 1 and the expected list from 0. Fields past the end of
      // the list must have been emptied.
      const QString want = i <= c.fields.size() ? c.fields[i - 1] : QString();
      EXPECT_EQ(fields[static_cast<size_t>(i)], want) << c.text << " field " << i;
    }
  }
}

TEST(UpdaterPaths, BackslashAndSplitTakeBothSeparators) {
  // A separator is added only when the text does not already end in a slash or a backslash; an
  // empty text becomes "/". SplitPath cuts after the last separator of either kind and leaves it
  // on the folder, so a\b/c gives a\b/ and c, and the two parts joined are the input again.
  struct Case {
    const char* in;
    const char* withSeparator;
    const char* folder;
    const char* name;
  } cases[] = {
      {"", "/", "", ""},
      {"update.scp", "update.scp/", "", "update.scp"},
      {"C:\\x\\y.dll", "C:\\x\\y.dll/", "C:\\x\\", "y.dll"},
      {"/opt/t/y.so", "/opt/t/y.so/", "/opt/t/", "y.so"},
      {"/opt/t/", "/opt/t/", "/opt/t/", ""},
      {"a\\b/c", "a\\b/c/", "a\\b/", "c"},
      {"C:\\x\\", "C:\\x\\", "C:\\x\\", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddBackslash(QString::fromUtf8(c.in)), QString::fromUtf8(c.withSeparator)) << c.in;
    QString folder = QStringLiteral("stale"), name = QStringLiteral("stale");
    SplitPath(QString::fromUtf8(c.in), folder, name);
    EXPECT_EQ(folder, QString::fromUtf8(c.folder)) << c.in;
    EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.in;
  }
  // The second argument chooses which separator is added.
  EXPECT_EQ(AddBackslash(QStringLiteral("a"), QStringLiteral("\\")), QStringLiteral("a\\"));
}

TEST(UpdaterPaths, MakePathCreatesEveryMissingFolderAndFileExistsSeesOnlyFiles) {
  const QString root = tltest::FreshDir(QStringLiteral("mk"));
  tltest::WriteFile(root + QStringLiteral("/file"), "x");
  struct Case {
    QString path;
    bool result;
    // MakePath takes the separator off the end of the caller's variable when it succeeds. In the
    // failing rows the text stays as it was.
    QString afterCall;  // the caller's variable afterwards
  } cases[] = {
      {root, true, root},
      {root + QStringLiteral("/new1/new2/"), true, root + QStringLiteral("/new1/new2")},
      {root + QStringLiteral("\\win1\\win2\\"), true, root + QStringLiteral("\\win1\\win2")},
      {root + QStringLiteral("/file/below"), false, root + QStringLiteral("/file/below")},
      {QStringLiteral("/proc/no-such-drive/x"), false, QStringLiteral("/proc/no-such-drive/x")},
      {QString(), false, QString()},
  };
  for (Case& c : cases) {
    // The call may change its argument, so it gets a copy and the table keeps the input for the
    // messages.
    QString path = c.path;
    EXPECT_EQ(MakePath(path), c.result) << c.path.toStdString();
    EXPECT_EQ(path, c.afterCall);
  }
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/new1/new2")).isDir());
  // On Linux a backslash is an ordinary character in a file name. Finding win1/win2 as nested
  // folders proves that the path was translated for the disk, although the caller's text kept its
  // backslashes.
  EXPECT_TRUE(QFileInfo(root + QStringLiteral("/win1/win2")).isDir());

  EXPECT_TRUE(FileExists(root + QStringLiteral("/file")));
  EXPECT_TRUE(FileExists(root + QStringLiteral("\\file")));
  EXPECT_FALSE(FileExists(root));
  EXPECT_FALSE(FileExists(root + QStringLiteral("/missing")));
  EXPECT_FALSE(FileExists(QString()));
  // A null character inside the text must not cut the path short or match a file: the answer is
  // simply no.
  EXPECT_FALSE(FileExists(root + QStringLiteral("/a") + QChar(0) + QStringLiteral("b")));
}

TEST(UpdaterPaths, MacroFoldersLieInsideTheTargetFolder) {
  // The slash at the end of the target must not be doubled in the result.
  EXPECT_EQ(WindowsFolder(QStringLiteral("/opt/t/")), QStringLiteral("/opt/t/win"));
  EXPECT_EQ(SystemFolder(QStringLiteral("/opt/t")), QStringLiteral("/opt/t/winsys"));
  const QString docs = MyDocumentsFolder();
  EXPECT_TRUE(docs.isEmpty() || docs.endsWith(QLatin1Char('/')));
  EXPECT_TRUE(IsInsideFolder(QStringLiteral("/opt/t/a"), QStringLiteral("/opt/t/")));
  // /opt/tx begins with the same letters as /opt/t, so comparing prefixes without regard to the
  // separator would wrongly accept it.
  EXPECT_FALSE(IsInsideFolder(QStringLiteral("/opt/tx/a"), QStringLiteral("/opt/t")));
  // Step by step: /opt/t/sub, back to /opt/t, back to /opt, then /opt/x. The result may lie
  // outside the base folder; telling that is the task of IsInsideFolder.
  EXPECT_EQ(CleanAbsolute(QStringLiteral("sub\\..\\..\\x"), QStringLiteral("/opt/t")), QStringLiteral("/opt/x"));
}

TEST(UpdaterTexts, SpanishOnlyForExactlyES) {
  const QString english = QStringLiteral("Default passed");
  // The code is compared exactly, so "es" in small letters gets the default text just as "DE"
  // does.
  for (const char* code : {"", "EN", "es", "DE", "en"}) {
    clsUpdateLanguage t;
    t.lc = QString::fromUtf8(code);
    for (int id : {1, 5, 12, 20, 21, 22}) EXPECT_EQ(t.msg(id, english), english) << code << " " << id;
  }
  clsUpdateLanguage es;
  es.lc = QStringLiteral("ES");
  struct Case {
    int id;
    const char* spanish;
  } cases[] = {
      {1, "No puede encontrar "},
      {2, "No puede abrir archivo de información de actualización"},
      {6, "Actualizaciones han sido instaladas"},
      {9, " para "},
      {12, "Por favor asegurase que Excel este cerrado.\n\nSi este problema continua, por favor use Administrador de "
           "Tareas de Windows (Ctrl+Alt+Del)\npara finalizar cualquier Instancia de Excel.exe encontrada en el proceso "
           "lista."},
      {18, "&Instalar"},
      {20, "&Cerrar"},
      {21, "Actualizaciones de Software Quenterra"},
  };
  for (const Case& c : cases) EXPECT_EQ(es.msg(c.id, english), QString::fromUtf8(c.spanish)) << c.id;
  // These two ids have no Spanish text, so even with ES the caller's default comes back.
  EXPECT_EQ(es.msg(17, english), english);
  EXPECT_EQ(es.msg(22, english), english);
}

}  // namespace
