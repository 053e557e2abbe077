/*
 * Checks how connection strings for Access files, text folders and data link files are built,
 * quoted and read back, how the schema.ini beside a text file is updated, and how the data access
 * version is worked out from the machine registry. The tests call free functions with Variant
 * arguments and mostly compare whole strings or whole file contents, so a changed separator or
 * line ending counts as a failure. Files are written to folders made by FreshDir. Process-wide
 * state, such as the message sink, the current folder and the registry file, is changed for a test
 * and then restored or removed.
 */
#include "data/ado/ConnectionStrings.h"
#include "data/ado/Ado.h"

#include "shared/Log.h"
#include "shared/Registry.h"
#include "shared/TaggedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

using tl::Variant;

namespace {

QString Utf(const char* s) { return QString::fromUtf8(s); }

// These pairs end each expected Access string, after the data source and the optional password.
// Their order and the closing semicolon matter because the strings are compared whole.
const char kFixedPairs[] =
    "Mode=ReadWrite|Share Deny None;Persist Security Info=False;Jet OLEDB:Engine Type=5;"
    "Jet OLEDB:Database Locking Mode=0;";

// Lays out the machine-wide registry file for one test and removes it afterwards.
class MachineRegistry {
 public:
  // Writes the file that stands behind HKEY_LOCAL_MACHINE and keeps its path, so that the
  // destructor removes the same file. Two objects alive at once would overwrite each other's
  // content, so one must end before the next begins.
  explicit MachineRegistry(const QByteArray& content) : path_(tl::RegistryStoreFile(tl::HKEY_LOCAL_MACHINE)) {
    tltest::WriteFile(path_, content);
  }
  ~MachineRegistry() { QFile::remove(path_); }

 private:
  QString path_;
};

}  // namespace

// The extension runs from the last dot to the end of the path, dot included. ".db" (3 characters)
// and ".mdb" (4) give Jet, ".accdb" (6) and ".sqlite3" (8) give ACE. A slash does not stop the
// search, so "/my.data/Audit" has an extension of 11 characters and gets ACE, while a path without
// a dot gets Jet.
TEST(ConnectionStrings, DatabaseFileStringPicksProviderByExtensionLength) {
  struct Case {
    const char* path;
    const char* password;
    QString expected;
  };
  const QString jet = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;");
  const QString ace = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;");
  const QString fixed = Utf(kFixedPairs);
  const Case cases[] = {
      {"/data/Audit.mdb", "", jet + QStringLiteral("Data Source=/data/Audit.mdb;") + fixed},
      {"/data/Audit.db", "", jet + QStringLiteral("Data Source=/data/Audit.db;") + fixed},
      {"/data/Audit.accdb", "", ace + QStringLiteral("Data Source=/data/Audit.accdb;") + fixed},
      {"/data/Audit.accdb", "s3cr;t", ace + QStringLiteral("Data Source=/data/Audit.accdb;") +
                                          QStringLiteral("Jet OLEDB:Database Password=\"s3cr;t\";") + fixed},
      {"/my.data/Audit", "", ace + QStringLiteral("Data Source=/my.data/Audit;") + fixed},  // ".data/Audit"
      {"/data/Audit", "", jet + QStringLiteral("Data Source=/data/Audit;") + fixed},
      {"/data/Audit.sqlite3", "pw", ace + QStringLiteral("Data Source=/data/Audit.sqlite3;") +
                                        QStringLiteral("Jet OLEDB:Database Password=pw;") + fixed},
  };
  for (const Case& c : cases) {
    // The user name is passed in but appears in no expected string. An empty password leaves out
    // the password pair altogether, and one that holds a semicolon is wrapped in double quotes.
    EXPECT_EQ(tl::svAccessConnectionString(Variant(c.path), Variant(QStringLiteral("Admin")), Variant(c.password)),
              c.expected)
        << c.path;
  }
  // A password that is no text at all counts as none.
  EXPECT_EQ(tl::svAccessConnectionString(Variant("/d/a.mdb"), Variant(), Variant::Null()),
            jet + QStringLiteral("Data Source=/d/a.mdb;") + fixed);
}

// Whatever a path or password holds, the string reads back to it.
TEST(ConnectionStrings, ValuesWithSeparatorsAndQuotesReadBackWhole) {
  const char* values[] = {"plain", "s3cr;t", "a=b", "say \"hi\"", "it's", "both ' and \"", " padded ",
                          "{braced}", ";=;", "", "/data/Q1;Q2=draft/Audit.mdb"};
  for (const char* v : values) {
    const QString value = Utf(v);
    // The same value serves as path and as password, so one string carries it twice and both
    // places must be quoted on their own.
    const QString cs = tl::svAccessConnectionString(Variant(value), Variant(), Variant(value));
    EXPECT_EQ(tl::ado::ConnectionStringValue(cs, QStringLiteral("Data Source")), value) << v << " in " << cs.toStdString();
    // An empty password adds no pair to the string, so there is nothing to read back for it. The
    // empty path is still checked above.
    if (!value.isEmpty()) {
      EXPECT_EQ(tl::ado::ConnectionStringValue(cs, QStringLiteral("Jet OLEDB:Database Password")), value) << v;
    }
    // Engine Type stands after both values. Reading 5 here shows that no separator or quote inside
    // them made the parser lose its place.
    EXPECT_EQ(tl::ado::ConnectionStringValue(cs, QStringLiteral("Jet OLEDB:Engine Type")), QStringLiteral("5")) << v;
  }
  // The quoting rules in rising order of need: plain text stays bare, a semicolon brings double
  // quotes, a double quote inside brings single quotes, and a value with both kinds gets double
  // quotes with the inner double quote written twice.
  EXPECT_EQ(tl::ado::QuoteConnectionValue(QStringLiteral("plain")), QStringLiteral("plain"));
  EXPECT_EQ(tl::ado::QuoteConnectionValue(QStringLiteral("a;b")), QStringLiteral("\"a;b\""));
  EXPECT_EQ(tl::ado::QuoteConnectionValue(QStringLiteral("a\"b")), QStringLiteral("'a\"b'"));
  EXPECT_EQ(tl::ado::QuoteConnectionValue(QStringLiteral("a'\"b")), QStringLiteral("\"a'\"\"b\""));

  // The folder name itself holds a semicolon and an equals sign, so the data source must be
  // quoted. It reads back as the folder with a closing slash, without the file name. Extended
  // Properties has semicolons of its own and must also come back as one value.
  const QString folder = tltest::FreshDir(QStringLiteral("Q1;draft=2"));
  const QString cs = tl::svTextConnectionString(Variant(folder + QStringLiteral("/Jan.csv")), Variant("Comma"), Variant(true));
  EXPECT_EQ(tl::ado::ConnectionStringValue(cs, QStringLiteral("Data Source")), folder + QLatin1Char('/'));
  EXPECT_EQ(tl::ado::ConnectionStringValue(cs, QStringLiteral("Extended Properties")), QStringLiteral("text;HDR=YES;FMT=Delimited"));
}

TEST(ConnectionStrings, DataLinkStringReadsUdlFilesAndPassesOthersThrough) {
  const QString dir = tltest::FreshDir();
  const QString link = dir + QStringLiteral("/Sales.udl");
  tl::WriteConnectionFile(link, QStringLiteral("Provider=SQLOLEDB;Data Source=srv"));
  // The upper-case extension shows that a link file is recognised whatever the letter case of
  // ".udl".
  const QString upper = dir + QStringLiteral("/PROD.UDL");
  tl::WriteConnectionFile(upper, QStringLiteral("DSN=Prod"));
  // Has the right extension but not the layout of a link file. The result is expected to be empty,
  // even though the third line looks like a connection string.
  const QString notALink = tltest::WriteFile(dir + QStringLiteral("/other.udl"), "just text\r\nmore\r\nDSN=x\r\n");

  // The text was written without a line break, yet it reads back with "\r\n" at its end. Callers
  // that compare or extend the result must allow for that.
  EXPECT_EQ(tl::svDataLinkString(Variant(link)), QStringLiteral("Provider=SQLOLEDB;Data Source=srv\r\n"));
  EXPECT_EQ(tl::svDataLinkString(Variant(upper)), QStringLiteral("DSN=Prod\r\n"));
  EXPECT_EQ(tl::svDataLinkString(Variant(notALink)), QString());
  EXPECT_EQ(tl::svDataLinkString(Variant(dir + QStringLiteral("/missing.udl"))), QString());
  // Text that does not name a .udl file comes back unchanged, whether it is a connection string or
  // the path of a database.
  EXPECT_EQ(tl::svDataLinkString(Variant("DSN=Sales")), QStringLiteral("DSN=Sales"));
  EXPECT_EQ(tl::svDataLinkString(Variant("/data/Audit.mdb")), QStringLiteral("/data/Audit.mdb"));
  EXPECT_EQ(tl::svDataLinkString(Variant()), QString());
}

TEST(ConnectionStrings, TextFolderStringWritesSchemaIniFirst) {
  const QString dir = tltest::FreshDir(QStringLiteral("Imports"));
  const QString csv = dir + QStringLiteral("/Jan.csv");
  // Building the string also writes schema.ini into the folder of the CSV file, which is why the
  // file can be checked right after this call.
  const QString cs = tl::svTextConnectionString(Variant(csv), Variant("Comma"), Variant(true));
  EXPECT_EQ(cs, QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + dir +
                    QStringLiteral("/;Extended Properties=\"text;HDR=YES;FMT=Delimited\""));
  EXPECT_EQ(tltest::ReadFile(dir + QStringLiteral("/schema.ini")),
            QByteArray("[Jan.csv]\r\nFormat=CSVDelimited\r\nColNameHeader=True\r\nCharacterSet=ANSI\r\n"));

  // A second call for the same file replaces its section instead of adding another. The string
  // still says FMT=Delimited for tabs; the real delimiter is found in schema.ini alone.
  const QString cs2 = tl::svTextConnectionString(Variant(csv), Variant("Tab"), Variant(false));
  EXPECT_TRUE(cs2.endsWith(QStringLiteral(";Extended Properties=\"text;HDR=NO;FMT=Delimited\""))) << cs2.toStdString();
  EXPECT_EQ(tltest::ReadFile(dir + QStringLiteral("/schema.ini")),
            QByteArray("[Jan.csv]\r\nFormat=TabDelimited\r\nColNameHeader=False\r\nCharacterSet=ANSI\r\n"));
}

TEST(ConnectionStrings, SchemaIniFormatLineByDelimiterName) {
  struct Case {
    const char* delimiter;
    const char* format;
  };
  const Case cases[] = {
      {"Tab", "Format=TabDelimited"},
      {"Space", "Format=Delimited( )"},
      {"Comma", "Format=CSVDelimited"},
      {"tab", "Format=Delimited(tab)"},  // names compare exactly
      {"COMMA", "Format=Delimited(COMMA)"},
      {";", "Format=Delimited(;)"},
      {"|", "Format=Delimited(|)"},
  };
  const QString dir = tltest::FreshDir();
  for (const Case& c : cases) {
    // Each round writes the section of the same file again, so the whole-file comparison also
    // proves that the previous delimiter is gone. The header flag is the number 1 here and counts
    // as true.
    tl::svWriteSchemaIni(Variant(dir + QStringLiteral("/data file.txt")), Variant(c.delimiter), Variant(1));
    EXPECT_EQ(tltest::ReadFile(dir + QStringLiteral("/schema.ini")),
              QByteArray("[data file.txt]\r\n") + c.format + "\r\nColNameHeader=True\r\nCharacterSet=ANSI\r\n")
        << c.delimiter;
  }
}

TEST(ConnectionStrings, SchemaIniReplacesOnlyThisFilesSection) {
  // Another file's section describes how that file is read; writing one file's section must
  // neither drop nor change it.
  const QString dir = tltest::FreshDir();
  // The section to be replaced is spelled "new.CSV" while the call names "New.csv", so sections
  // must match without regard to letter case. The last section uses bare line feeds, which come
  // out as "\r\n" after the rewrite.
  tltest::WriteFile(dir + QStringLiteral("/schema.ini"),
                    "[Old.csv]\r\nFormat=CSVDelimited\r\nColNameHeader=True\r\nCharacterSet=ANSI\r\n"
                    "[new.CSV]\r\nFormat=Delimited(;)\r\nColNameHeader=True\r\n"
                    "[Other.csv]\nFormat=TabDelimited\n");
  tl::svWriteSchemaIni(Variant(dir + QStringLiteral("/New.csv")), Variant("Comma"), Variant(false));
  // The new section takes the place of the old one between its neighbours and carries the spelling
  // from the call.
  EXPECT_EQ(tltest::ReadFile(dir + QStringLiteral("/schema.ini")),
            QByteArray("[Old.csv]\r\nFormat=CSVDelimited\r\nColNameHeader=True\r\nCharacterSet=ANSI\r\n"
                       "[New.csv]\r\nFormat=CSVDelimited\r\nColNameHeader=False\r\nCharacterSet=ANSI\r\n"
                       "[Other.csv]\r\nFormat=TabDelimited\r\n"));
  // No section exists for this file yet, so one is added at the end.
  tl::svWriteSchemaIni(Variant(dir + QStringLiteral("/Third.txt")), Variant("Tab"), Variant(true));
  EXPECT_TRUE(tltest::ReadFile(dir + QStringLiteral("/schema.ini"))
                  .endsWith("[Other.csv]\r\nFormat=TabDelimited\r\n"
                            "[Third.txt]\r\nFormat=TabDelimited\r\nColNameHeader=True\r\nCharacterSet=ANSI\r\n"));
}

TEST(ConnectionStrings, SchemaIniFailuresAreSilent) {
  tl::RecordingMessageSink sink;
  tl::MessageSink* previous = tl::SetMessageSink(&sink);
  // The folder does not exist, so schema.ini cannot be written. The caller still gets a connection
  // string, no message is shown, and the folder is not created.
  const QString missing = tltest::FreshDir() + QStringLiteral("/no/such/folder/Jan.csv");
  const QString cs = tl::svTextConnectionString(Variant(missing), Variant("Comma"), Variant(true));
  tl::SetMessageSink(previous);
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_TRUE(cs.startsWith(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=")));
  EXPECT_FALSE(QFile::exists(QFileInfo(missing).absolutePath() + QStringLiteral("/schema.ini")));
}

TEST(ConnectionStrings, SchemaIniOfABareFileNameGoesBesideIt) {
  // Joining an empty folder with the name would aim at the root of the file system.
  const QString dir = tltest::FreshDir();
  // The current folder belongs to the whole process, so it is put back before the result is
  // checked. Later tests would otherwise run in this one's folder.
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir));
  tl::svWriteSchemaIni(Variant("Jan.csv"), Variant("Comma"), Variant(true));
  QDir::setCurrent(saved);
  EXPECT_EQ(tltest::ReadFile(dir + QStringLiteral("/schema.ini")),
            QByteArray("[Jan.csv]\r\nFormat=CSVDelimited\r\nColNameHeader=True\r\nCharacterSet=ANSI\r\n"));
}

// The first two parts of the version text form the number as major plus minor divided by 100:
// "2.81.1117.0" gives 2 + 81/100 = 2.81, but "2.7.6" gives 2.07. The rows with 2.07 and 2.08 turn
// to FullInstallVer, and the built-in version is the answer when that is missing too.
TEST(ConnectionStrings, DataAccessVersionFromMachineKey) {
  struct Case {
    QByteArray values;  // lines of the key's section; empty: no key at all
    double version;
  };
  const double builtIn = tl::kBuiltInDataAccessVersion;
  const Case cases[] = {
      {"\"Version\"=\"2.81.1117.0\"\r\n\"FullInstallVer\"=\"1.5\"\r\n", 2.81},  // FullInstallVer not read
      {"\"Version\"=\"6.0.6001.18000\"\r\n", 6.0},
      {"\"Version\"=\"2.80.0\"\r\n", 2.8},
      {"\"Version\"=\"2.8\"\r\n", builtIn},            // 2.08: FullInstallVer needed but missing
      {"\"Version\"=\"2.7.6\"\r\n\"FullInstallVer\"=\"2.82.3175.0\"\r\n", 2.82},
      {"\"Version\"=\"2.7.6\"\r\n\"FullInstallVer\"=\"2.1.0\"\r\n", 2.01},
      {"\"Version\"=\"2.7.6\"\r\n", builtIn},           // FullInstallVer needed but missing
      {"\"Version\"=\"6\"\r\n", builtIn},               // no second part
      {"\"Version\"=\"12.0b.x\"\r\n", 12.0},            // parts read by their leading digits
      {"\"FullInstallVer\"=\"2.81\"\r\n", builtIn},     // Version missing
      {"", builtIn},
  };
  // Counts the rows so that a failure can name its row; the registry text would be awkward to
  // print.
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    const QByteArray file =
        c.values.isEmpty() ? QByteArray() : QByteArray("[SOFTWARE\\Microsoft\\DataAccess]\r\n") + c.values;
    // Lives for one round of the loop, so each row starts from its own file. The rows can differ
    // only because the version is read again on each call.
    MachineRegistry reg(file);
    EXPECT_DOUBLE_EQ(tl::svDataAccessVersion(), c.version) << n;
  }
  EXPECT_GE(builtIn, 2.5);  // start-up's minimum
}
