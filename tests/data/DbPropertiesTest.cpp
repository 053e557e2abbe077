/*
 * Checks clsDBProperties through the name=value text file it keeps for a database. A test passes
 * Init a database path or a connection string, reads and sets values on the object, calls Finit
 * and then compares the bytes on disk. What is set stays in memory until Finit, so a look at the
 * file has to come after that call, and a further Init drops what was held. A database file gets a
 * companion named after it, while a connection string gets a folder below tl::UserDataFolder();
 * the tests of the latter share that folder and keep apart by using different server names.
 */
#include "data/backends/DbProperties.h"

#include "shared/Log.h"
#include "shared/Paths.h"
#include "shared/TextChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

using tl::Variant;
using tl::clsDBProperties;

namespace {

// Puts CR LF after every line, the last one included, which is the form Finit writes:
// Lines({"A=1", "B=2"}) gives A=1, CR LF, B=2, CR LF.
QByteArray Lines(std::initializer_list<const char*> lines) {
  QByteArray out;
  for (const char* l : lines) out += QByteArray(l) + "\r\n";
  return out;
}

}  // namespace

TEST(DbProperties, FileLivesBesideDatabaseFilesAndDataLinks) {
  const QString dir = tltest::FreshDir();
  for (const QString& db : {dir + QStringLiteral("/Sales.mdb"), dir + QStringLiteral("/Prod.udl"),
                            dir + QStringLiteral("/Audit.db")}) {
    clsDBProperties p;
    p.Init(db);
    p.SetPropertyValue(QStringLiteral("ViewViews"), Variant(1));
    p.Finit();
    // The suffix follows the whole file name, extension included, so Sales.mdb and a Sales.udl in
    // one folder would not share a file.
    EXPECT_EQ(tltest::ReadFile(db + QStringLiteral(".Properties.txt")), QByteArray("ViewViews=1\r\n"))
        << db.toStdString();
  }
}

TEST(DbProperties, ConnectionStringGetsFolderInUserDataFolder) {
  // mkpath also succeeds when the folder is there already, so the test does not depend on which
  // test ran before it.
  ASSERT_TRUE(QDir().mkpath(tl::UserDataFolder()));
  // Data Source, Initial Catalog and User ID turn up in the folder name below as SERVER, DATABASE
  // and UID; Provider has no part in it.
  const QString cs = QStringLiteral("Provider=SQLOLEDB;Data Source=srv;Initial Catalog=db;User ID=ann;Password=Secret123");
  clsDBProperties p;
  p.Init(cs);
  p.SetPropertyValue(QStringLiteral("SchemaQualifier"), Variant("dbo"));
  p.Finit();
  // The folder is named from the server, database and user, never from the password.
  const QString folder = tl::UserDataFolder() + QStringLiteral("/SERVER=srv;DATABASE=db;UID=ann");
  EXPECT_EQ(tltest::ReadFile(folder + QStringLiteral("/Properties.txt")), QByteArray("SchemaQualifier=dbo\r\n"));

  // A second object on the same string reads what the first wrote, and so does one whose
  // password was typed wrong; no folder anywhere is named with either password.
  for (const QString& password : {QStringLiteral("Secret123"), QStringLiteral("Wrong99")}) {
    clsDBProperties q;
    // The first pass replaces the password with itself and so opens the string unchanged.
    q.Init(QString(cs).replace(QStringLiteral("Secret123"), password));
    EXPECT_EQ(q.GetPropertyValue(QStringLiteral("SchemaQualifier"), Variant()), Variant(QStringLiteral("dbo")));
    // Setting a value gives this object something to save, so a folder named after its password
    // would show up in the listing below.
    q.SetPropertyValue(QStringLiteral("ViewViews"), Variant(1));
    q.Finit();
  }
  const QStringList names = QDir(tl::UserDataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    EXPECT_FALSE(name.contains(QStringLiteral("Secret123")) || name.contains(QStringLiteral("Wrong99"))) << name.toStdString();
  }
}

// The folder an older release named after the whole string, password included, is found when the
// database opens and renamed, its properties kept.
TEST(DbProperties, AnOlderFolderNamedWithThePasswordIsRenamedWithItsFiles) {
  // The slash in the password would split the path in two, so the old folder's name is built with
  // LegalFileName and not from the raw string.
  const QString cs = QStringLiteral("DRIVER={MariaDB Unicode};SERVER=h9;DATABASE=ledger;UID=bob;PWD=Old/Secret1");
  const QString old = tl::UserDataFolder() + QLatin1Char('/') + tl::LegalFileName(cs);
  tltest::WriteFile(old + QStringLiteral("/Properties.txt"), Lines({"ViewTables=0"}));
  tltest::WriteFile(old + QStringLiteral("/Memo.odt"), "memo");
  clsDBProperties p;
  p.Init(cs);
  EXPECT_EQ(p.GetPropertyValue(QStringLiteral("ViewTables"), Variant(), true).ToDouble(), 0.0);
  const QString folder = tl::UserDataFolder() + QStringLiteral("/SERVER=h9;DATABASE=ledger;UID=bob");
  // Finit has not been called yet, so the folder must have moved by the time Init and the read are
  // done, and a file other than Properties.txt must have moved with it.
  EXPECT_EQ(tltest::ReadFile(folder + QStringLiteral("/Memo.odt")), QByteArray("memo"));
  EXPECT_FALSE(QFileInfo::exists(old));
}

TEST(DbProperties, ReadingFindsNamesExactlyUpToTheFirstEquals) {
  const QString db = tltest::FreshDir() + QStringLiteral("/Sales.mdb");
  tltest::WriteFile(db + QStringLiteral(".Properties.txt"),
                    Lines({"ViewTables=0", "no equals sign here", "StartupSQL=UPDATE [t] SET [a]=1", "Empty=",
                           "X=12abc", " Padded = 7", "Word=abc"}));
  clsDBProperties p;
  p.Init(db);

  struct Case {
    const char* name;
    Variant def;
    // Third argument of GetPropertyValue: true asks for a number, false for the text as stored.
    bool numeric;
    Variant expected;
  };
  // The name ends at the first equals sign, so StartupSQL keeps the second one in its value. As a
  // number, a value counts for the digits it starts with: 12abc gives 12, while abc and an empty
  // value give 0. The default serves only when the name is not found, which is why Empty gives 0
  // and not its default of 5.
  const Case cases[] = {
      {"ViewTables", Variant(1), true, Variant(0.0)},
      {"ViewTables", Variant(1), false, Variant("0")},
      {"viewtables", Variant(1), true, Variant(1)},  // letter case counts: the default, as passed
      {"StartupSQL", Variant(""), false, Variant("UPDATE [t] SET [a]=1")},
      {"Missing", Variant("abc"), true, Variant("abc")},  // default not converted
      {"Missing", Variant(), false, Variant()},
      {"Empty", Variant("d"), false, Variant("")},
      {"Empty", Variant(5), true, Variant(0.0)},
      {"X", Variant(0), true, Variant(12.0)},
      {"Word", Variant(9), true, Variant(0.0)},
      {"Padded", Variant(0), true, Variant(0)},           // name is not trimmed...
      {" Padded ", Variant(0), true, Variant(7.0)},       // ...and the value's blanks are skipped as a number
      {" Padded ", Variant(0), false, Variant(" 7")},
      {"no equals sign here", Variant("d"), false, Variant("d")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.GetPropertyValue(QString::fromUtf8(c.name), c.def, c.numeric), c.expected) << c.name << c.numeric;
  }
}

TEST(DbProperties, SetReplacesInPlaceOrAppends) {
  const QString db = tltest::FreshDir() + QStringLiteral("/Sales.mdb");
  const QString file = db + QStringLiteral(".Properties.txt");
  tltest::WriteFile(file, "ViewTables=1\nfree line\nViewViews=0\nAuditTrail=1\n");  // LF-only: accepted
  clsDBProperties p;
  p.Init(db);
  p.SetPropertyValue(QStringLiteral("ViewViews"), Variant(1));
  // The second equals sign belongs to the value and survives being written and read again.
  p.SetPropertyValue(QStringLiteral("UserPW"), Variant(QStringLiteral("p=w")));
  // This differs from ViewTables in letter case, so it becomes a new line and ViewTables=1 stays
  // as it was.
  p.SetPropertyValue(QStringLiteral("viewtables"), Variant(true));
  // A value must fit on one line of the file, so the CR LF and the lone LF each turn into a single
  // blank.
  p.SetPropertyValue(QStringLiteral("StartupSQL"), Variant(QStringLiteral("SELECT 1\r\nFROM t\nWHERE x")));
  EXPECT_EQ(p.GetPropertyValue(QStringLiteral("UserPW"), Variant()), Variant(QStringLiteral("p=w")));
  p.Finit();
  // The LF-only file comes back with CR LF, and the line without an equals sign keeps its place.
  EXPECT_EQ(tltest::ReadFile(file), Lines({"ViewTables=1", "free line", "ViewViews=1", "AuditTrail=1", "UserPW=p=w",
                                           "viewtables=True", "StartupSQL=SELECT 1 FROM t WHERE x"}));

  clsDBProperties q;
  q.Init(db);
  EXPECT_EQ(q.GetPropertyValue(QStringLiteral("StartupSQL"), Variant()), Variant("SELECT 1 FROM t WHERE x"));
  EXPECT_EQ(q.GetPropertyValue(QStringLiteral("AuditTrail"), Variant(0), true), Variant(1.0));
}

TEST(DbProperties, HoldsAtMostTwentyFiveLines) {
  const QString db = tltest::FreshDir() + QStringLiteral("/Big.mdb");
  const QString file = db + QStringLiteral(".Properties.txt");
  // first25 collects the lines that can be held, P1 to P25; the other five are beyond the limit.
  QByteArray thirty, first25;
  for (int i = 1; i <= 30; ++i) {
    const QByteArray line = "P" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    thirty += line;
    if (i <= 25) first25 += line;
  }
  tltest::WriteFile(file, thirty);
  clsDBProperties p;
  p.Init(db);
  EXPECT_EQ(p.GetPropertyValue(QStringLiteral("P25"), Variant(), true), Variant(25.0));
  EXPECT_EQ(p.GetPropertyValue(QStringLiteral("P26"), Variant("none")), Variant("none"));
  // All 25 places are taken, so the new name is not stored and the read after it gets its default.
  p.SetPropertyValue(QStringLiteral("New"), Variant(1));
  EXPECT_EQ(p.GetPropertyValue(QStringLiteral("New"), Variant("none")), Variant("none"));
  p.SetPropertyValue(QStringLiteral("P3"), Variant(33));  // replacing still works when full
  p.Finit();
  first25.replace("P3=3\r\n", "P3=33\r\n");
  // Saving writes only the lines held, so P26 to P30 are no longer in the file afterwards.
  EXPECT_EQ(tltest::ReadFile(file), first25);

  // Without Init the object starts out empty, so here the limit is reached by setting alone: 25
  // names fit and the 26th is not stored.
  clsDBProperties fresh;
  for (int i = 1; i <= 26; ++i) fresh.SetPropertyValue(QStringLiteral("N%1").arg(i), Variant(i));
  EXPECT_EQ(fresh.GetPropertyValue(QStringLiteral("N25"), Variant(), true), Variant(25.0));
  EXPECT_EQ(fresh.GetPropertyValue(QStringLiteral("N26"), Variant("none")), Variant("none"));
}

TEST(DbProperties, NothingHeldMeansNothingWritten) {
  const QString dir = tltest::FreshDir();
  const QString db = dir + QStringLiteral("/NoFile.mdb");
  clsDBProperties p;
  p.Init(db);
  EXPECT_EQ(p.GetPropertyValue(QStringLiteral("ViewTables"), Variant(1), true), Variant(1));
  // Handing back a default does not store it, so there is still nothing to save.
  p.Finit();
  EXPECT_FALSE(QFile::exists(db + QStringLiteral(".Properties.txt")));

  // An empty existing file holds no lines either: it is left as it is.
  const QString emptyDb = dir + QStringLiteral("/Empty.mdb");
  tltest::WriteFile(emptyDb + QStringLiteral(".Properties.txt"), "");
  clsDBProperties e;
  e.Init(emptyDb);
  e.Finit();
  EXPECT_EQ(tltest::ReadFile(emptyDb + QStringLiteral(".Properties.txt")), QByteArray());
}

TEST(DbProperties, LanguageDatabaseIsNeverWritten) {
  const QString dir = tltest::FreshDir();
  // The name is recognised in any mix of letter case, and with .db as well as .mdb.
  for (const char* name : {"brivex-language.mdb", "BRIVEX-Language.MDB", "brivex-language.db"}) {
    const QString db = dir + QLatin1Char('/') + QString::fromUtf8(name);
    clsDBProperties p;
    p.Init(db);
    // For any other database this value would be enough to make Finit write a file.
    p.SetPropertyValue(QStringLiteral("ViewTables"), Variant(0));
    p.Finit();
    EXPECT_FALSE(QFile::exists(db + QStringLiteral(".Properties.txt"))) << name;
  }
}

TEST(DbProperties, InitStartsAfreshFromTheFile) {
  const QString db = tltest::FreshDir() + QStringLiteral("/Sales.mdb");
  const QString file = db + QStringLiteral(".Properties.txt");
  tltest::WriteFile(file, Lines({"A=1", "B=2"}));
  clsDBProperties p;
  p.Init(db);
  p.SetPropertyValue(QStringLiteral("C"), Variant(3));  // held only, never written
  tltest::WriteFile(file, Lines({"B=20"}));
  // The second Init must forget A and the unsaved C; if it kept them, the next Finit would write
  // them back over the changed file.
  p.Init(db);
  EXPECT_EQ(p.GetPropertyValue(QStringLiteral("A"), Variant("gone")), Variant("gone"));
  EXPECT_EQ(p.GetPropertyValue(QStringLiteral("B"), Variant()), Variant("20"));
  EXPECT_EQ(p.GetPropertyValue(QStringLiteral("C"), Variant("gone")), Variant("gone"));
  p.Finit();
  EXPECT_EQ(tltest::ReadFile(file), Lines({"B=20"}));

  // A file that has since disappeared leaves nothing held.
  QFile::remove(file);
  p.Init(db);
  EXPECT_EQ(p.GetPropertyValue(QStringLiteral("B"), Variant("gone")), Variant("gone"));
}

TEST(DbProperties, UnwritableLocationIsSkippedSilently) {
  tl::RecordingMessageSink sink;
  tl::MessageSink* previous = tl::SetMessageSink(&sink);
  // Below a plain file no folder can be made, whoever runs the test.
  const QString blocker = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/blocker"), "x");
  const QString db = blocker + QStringLiteral("/deeper/Sales.mdb");
  clsDBProperties p;
  p.Init(db);
  p.SetPropertyValue(QStringLiteral("ViewTables"), Variant(0));
  p.Finit();  // the folder cannot be made, so the write fails
  // The sink is a local object, so the previous one goes back before it is destroyed, and before
  // the checks.
  tl::SetMessageSink(previous);
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_FALSE(QFile::exists(db + QStringLiteral(".Properties.txt")));
  // The failed write does not cost the held value: it can still be read after Finit.
  EXPECT_EQ(p.GetPropertyValue(QStringLiteral("ViewTables"), Variant(1), true), Variant(0.0));
}

TEST(DbProperties, FolderOfOneLevelIsCreated) {
  const QString db = tltest::FreshDir() + QStringLiteral("/newfolder/Sales.mdb");
  clsDBProperties p;
  p.Init(db);
  p.SetPropertyValue(QStringLiteral("ViewTables"), Variant(0));
  // Only newfolder is missing here, its parent exists; Finit makes it before it writes the file.
  p.Finit();
  EXPECT_EQ(tltest::ReadFile(db + QStringLiteral(".Properties.txt")), QByteArray("ViewTables=0\r\n"));
}
