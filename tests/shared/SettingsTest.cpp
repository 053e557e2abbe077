/*
 * Exercises the settings store through its public functions and also looks at the ini files behind
 * it. The fixture points the per-user and machine locations at new folders through environment
 * variables, so a test starts with both stores empty. Values go in by section and key and come
 * back as text or as the number the text begins with. Machine reads try the per-user entry, then
 * the machine key, then the caller's default. Several tests compare file bytes, inode or mode,
 * since when and how the file is replaced is part of what callers rely on.
 */
#include "shared/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cmath>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "shared/Registry.h"
#include "support/TestEnv.h"

namespace {

QString SetUtf(const char* s) { return QString::fromUtf8(s); }

// Every test gets its own user config folder and machine folder.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old values have to be taken before the qputenv calls below overwrite them; TearDown puts
    // them back so that later tests in the process don't use these folders.
    oldMachine_ = qgetenv("TALLOMIR_MACHINE_DIR");
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    machineDir_ = tltest::FreshDir(QStringLiteral("machine"));
    configDir_ = tltest::FreshDir(QStringLiteral("config"));
    // encodeName turns the path into the bytes the file system uses, which is the form an
    // environment variable needs.
    qputenv("TALLOMIR_MACHINE_DIR", QFile::encodeName(machineDir_));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir_));
  }
  void TearDown() override {
    qputenv("TALLOMIR_MACHINE_DIR", oldMachine_);
    qputenv("XDG_CONFIG_HOME", oldConfig_);
  }

  // The machine store is one file named after its registry root. SetUp does not create it, so a
  // test that skips WriteMachine runs without a machine store.
  QString MachineFile() const { return machineDir_ + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"); }
  void WriteMachine(const QByteArray& content) { tltest::WriteFile(MachineFile(), content); }

  QByteArray oldMachine_, oldConfig_;
  QString machineDir_, configDir_;
};

tl::Variant Text(const char* s) { return tl::Variant(QString::fromUtf8(s)); }

}  // namespace

// Blanks, tabs and line feeds are skipped even between digits (" 1 000 " is 1000), but a carriage
// return ends the number, so "\r12" is 0. Text with no leading number gives 0, as does one whose
// exponent is out of range.
TEST(SettingsLeadingNumber, ReadsTheLongestLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  };
  // For &H and &O the width decides the sign. &HFFFF fits 16 bits and reads as -1, while &H0FFFF,
  // the same value with a fifth digit, is read wider and gives 65535. &HFFFFFFFF is -1 again as a
  // 32-bit value. D works as an exponent letter like E (1D2 is 100), and an exponent without
  // digits is dropped, so "1e+" is 1.
  const Case cases[] = {
      {"12abc", 12},       {"abc", 0},           {" 1 000 ", 1000},      {"1,5", 1},
      {"\t\n12\n", 12},    {"\r12", 0},          {"", 0},                {"1.5.3", 1.5},
      {"-5", -5},          {"+5", 5},            {"- 5", -5},            {"--5", 0},
      {".5", 0.5},         {"-.5", -0.5},        {"5.", 5},              {".", 0},
      {"1e3", 1000},       {"1E+3x", 1000},      {"2.5e-1", 0.25},       {"1e", 1},
      {"1e+", 1},          {"1 e 2", 100},       {"1D2", 100},           {"1Day", 1},
      {"&HFF", 255},       {"&hff", 255},        {"&HFFFF", -1},         {"&H8000", -32768},
      {"&H0FFFF", 65535},  {"&H10000", 65536},   {"&HFFFFFFFF", -1},     {"&H100000000", 4294967296.0},
      {"&O17", 15},        {"&o178", 15},        {"&O177777", -1},       {"&O8", 0},
      {"&H", 0},           {"&HG", 0},           {"&12", 0},             {"-&H10", 0},
      {"$5", 0},           {"0x10", 0},          {"1_000", 1},           {"007", 7},
      {"1e999", 0},        {"1e-999", 0},        {"-0", 0},              {"True", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(tl::LeadingNumber(SetUtf(c.text)), c.value) << c.text;
  // EXPECT_DOUBLE_EQ takes -0.0 and 0.0 as equal, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(tl::LeadingNumber(QStringLiteral("-0"))));
}

// This is the text a value has in the file. Flags become 1 and 0 so that a numeric read gets them
// back, and an empty or Null variant both become empty text.
TEST(SettingsText, StoresNumbersInDecimalAndFlagsAsOneAndZero) {
  EXPECT_EQ(tl::SettingText(1), QStringLiteral("1"));
  EXPECT_EQ(tl::SettingText(0.1), QStringLiteral("0.1"));
  EXPECT_EQ(tl::SettingText(-2.5), QStringLiteral("-2.5"));
  EXPECT_EQ(tl::SettingText(1e20), QStringLiteral("1E+20"));
  EXPECT_EQ(tl::SettingText(true), QStringLiteral("1"));
  EXPECT_EQ(tl::SettingText(false), QStringLiteral("0"));
  EXPECT_EQ(tl::SettingText(tl::Variant()), QString());
  EXPECT_EQ(tl::SettingText(tl::Variant::Null()), QString());
  EXPECT_EQ(tl::SettingText(QStringLiteral("x")), QStringLiteral("x"));
}

// The last argument picks the result type: false gives text, true a double. The default goes
// through the same conversion as a stored value, so 1 comes back as "1" or 1.0, and "EN" asked for
// as a number is 0.
TEST_F(Settings, MissingEntryGivesTheDefaultAsTextOrNumber) {
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Never"), 1, false), Text("1"));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Never"), 1, true), tl::Variant(1.0));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Never"), 2.5, false), Text("2.5"));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Never"), "EN", false), Text("EN"));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Never"), "EN", true), tl::Variant(0.0));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Never"), tl::Variant(), false), Text(""));
  // Reading creates nothing.
  EXPECT_FALSE(QFileInfo::exists(tl::SettingsFile()));
}

// The awkward texts hold characters that mean something in an ini file: commas make lists, a
// leading @ marks encoded types, and semicolons, quotes, backslashes and line ends need escaping.
// All must come back unchanged.
TEST_F(Settings, WrittenValuesReadBackAsTextAndLeadingNumber) {
  struct Case {
    tl::Variant value;
    const char* text;
    double number;
  };
  const Case cases[] = {
      {Text("12abc"), "12abc", 12},
      {Text("letters"), "letters", 0},
      {Text(" 1 000 "), " 1 000 ", 1000},
      {5, "5", 5},
      {0.25, "0.25", 0.25},
      {true, "1", 1},
      {false, "0", 0},
      {Text(""), "", 0},
      {Text("a, b, c"), "a, b, c", 0},
      {Text("@at start"), "@at start", 0},
      {Text("x=y;z #not a comment"), "x=y;z #not a comment", 0},
      {Text("\"quoted\" \\ back"), "\"quoted\" \\ back", 0},
      {Text("two\r\nlines"), "two\r\nlines", 0},
      {Text("/home/u/Documents/Tallomir For Ruvari"), "/home/u/Documents/Tallomir For Ruvari", 0},
      {Text("Grüße 漢字"), "Grüße 漢字", 0},
  };
  // Keys run from Key1 upwards, one per case, so a value left by an earlier case can't satisfy a
  // later one.
  int n = 0;
  for (const Case& c : cases) {
    const QString key = QStringLiteral("Key%1").arg(++n);
    ASSERT_TRUE(tl::WriteSetting(QStringLiteral("Settings"), key, c.value)) << n;
    // The defaults "default" and 99 match no expected value, so an entry that was not found can't
    // pass for one that was. The empty text shows that an entry stored as "" counts as present
    // here, unlike in ReadMachineSetting.
    EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), key, "default", false), tl::Variant(SetUtf(c.text))) << n;
    EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), key, 99, true), tl::Variant(c.number)) << n;
  }
}

TEST_F(Settings, SectionAndKeyNamesIgnoreLetterCase) {
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("RS"), QStringLiteral("RISK"), 3));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("RS"), QStringLiteral("Risk"), 4, true), tl::Variant(3.0));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("rs"), QStringLiteral("risk"), 4, false), Text("3"));
  // Another spelling of the same names must replace the 3 written above, not add a second entry
  // beside it.
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("Rs"), QStringLiteral("Risk"), 2));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("RS"), QStringLiteral("RISK"), 4, true), tl::Variant(2.0));
  // Nothing is stored yet, so the default comes back. The write and read after it use different
  // cases of Ä and Ö, which shows that case folding goes beyond ASCII.
  EXPECT_EQ(tl::ReadSetting(SetUtf("ÄRGER"), SetUtf("Größe"), 0, false), Text("0"));
  ASSERT_TRUE(tl::WriteSetting(SetUtf("ÄRGER"), SetUtf("GRÖßE"), 7));
  EXPECT_EQ(tl::ReadSetting(SetUtf("ärger"), SetUtf("größe"), 0, false), Text("7"));
}

// A slash separates groups in QSettings keys, so unescaped names would make section A with key B/C
// and section A/B with key C the same entry. The third write uses a key that already looks like an
// escaped slash; it stays apart only if the percent sign is escaped too.
TEST_F(Settings, NamesWithSlashesAreSingleEntries) {
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("A"), QStringLiteral("B/C"), "one"));
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("A/B"), QStringLiteral("C"), "two"));
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("A"), QStringLiteral("B%2FC"), "three"));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("A"), QStringLiteral("B/C"), "", false), Text("one"));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("A/B"), QStringLiteral("C"), "", false), Text("two"));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("A"), QStringLiteral("B%2FC"), "", false), Text("three"));
  // Empty names name no entry.
  EXPECT_FALSE(tl::WriteSetting(QString(), QStringLiteral("K"), "x"));
  EXPECT_FALSE(tl::WriteSetting(QStringLiteral("S"), QString(), "x"));
  // Reading with an empty key reports no error; it simply gives the default.
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("S"), QString(), "d", false), Text("d"));
}

TEST_F(Settings, EveryWriteIsInTheFileAtOnce) {
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("Language"), "DE"));
  // The main product's file lies in the user config folder under the vendor's directory.
  EXPECT_EQ(tl::SettingsFile(), configDir_ + QStringLiteral("/Quenterra/Tallomir For Ruvari SQL Edition.ini"));
  const QByteArray bytes = tltest::ReadFile(tl::SettingsFile());
  // Names are stored in lower case, which is how lookups can ignore case. The value keeps its own
  // case.
  EXPECT_TRUE(bytes.contains("[settings]")) << bytes.constData();
  EXPECT_TRUE(bytes.contains("language=DE")) << bytes.constData();
  // A value another running copy wrote is what the next read gives.
  tltest::WriteFile(tl::SettingsFile(), "[settings]\nlanguage=Nederlands\n");
  // The read must go back to the file, as a value remembered from the write above would still give
  // DE.
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Language"), "EN", false), Text("Nederlands"));
}

// A write of what an entry already holds leaves the file alone (each write replaces the whole
// file and waits for the disk); any other value, one changed by another copy, and a hand-edited
// list are written.
TEST_F(Settings, WritingWhatIsStoredLeavesTheFileAlone) {
  const QString section = QStringLiteral("Settings");
  ASSERT_TRUE(tl::WriteSetting(section, QStringLiteral("Language"), "DE"));
  const QString file = tl::SettingsFile();
  // Replacing a file puts a new inode under the same name, so the inode number tells a real write
  // from one that was skipped, even when the content would be equal. -1 means the file could not
  // be examined.
  auto inode = [&file] {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? static_cast<long long>(st.st_ino) : -1LL;
  };
  const long long first = inode();
  // Without this check a failed stat would give -1 both times and the comparison below would pass
  // for nothing.
  ASSERT_GT(first, 0);
  EXPECT_TRUE(tl::WriteSetting(section, QStringLiteral("Language"), "DE"));
  // Names are folded before the comparison, so another spelling of section and key still finds the
  // stored DE and needs no write.
  EXPECT_TRUE(tl::WriteSetting(QStringLiteral("SETTINGS"), QStringLiteral("language"), "DE"));
  EXPECT_EQ(inode(), first);
  // The rows run in order on one file: a null fileBefore starts from what the previous row left.
  // Row one changes only the case of the value, DE to de, which counts as a different value. In
  // row three the unquoted "a, b" is a list to QSettings, so although its text looks equal it must
  // be rewritten as one quoted string.
  struct Case {
    const char* fileBefore;  // written by hand first; null: as left
    const char* value;
    const char* lineAfter;
  } cases[] = {
      {nullptr, "de", "language=de"},
      {"[settings]\nlanguage=Nederlands\n", "DE", "language=DE"},
      {"[settings]\nlanguage=a, b\n", "a, b", "language=\"a, b\""},
      {nullptr, "", "language="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    if (c.fileBefore) tltest::WriteFile(file, c.fileBefore);
    // Taken after the hand-made file is in place, so that only WriteSetting can account for the
    // change.
    const long long before = inode();
    EXPECT_TRUE(tl::WriteSetting(section, QStringLiteral("Language"), Text(c.value)));
    EXPECT_NE(inode(), before);
    EXPECT_TRUE(tltest::ReadFile(file).contains(c.lineAfter)) << tltest::ReadFile(file).constData();
    EXPECT_EQ(tl::ReadSetting(section, QStringLiteral("Language"), "EN", false), Text(c.value));
  }
}

// The store keeps what reopens a database (passwords included): it is its owner's alone from
// before the first write, a file of another mode is narrowed before it is written, and every
// later write (the whole file replaced, in a batch too) keeps the mode.
TEST_F(Settings, TheStoreIsReadableByItsOwnerAlone) {
  const QString file = tl::SettingsFile();
  // Returns the permission bits including setuid, setgid and sticky, so comparing with 0600 also
  // rules those out; -1 stands for a file that is not there.
  auto mode = [&file] {
    struct stat st {};
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "an existing file of mode 0644" : "no file yet");
    // Removing the file first makes the rounds independent, as the second would otherwise start
    // from the first one's 0600 file.
    QFile::remove(file);
    if (existing) {
      tltest::WriteFile(file, "[settings]\nlanguage=DE\n");
      // Sets 0644 explicitly, so the starting mode doesn't depend on the umask the test runs
      // under.
      ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    ASSERT_TRUE(tl::WriteSetting(QStringLiteral("MRU"), QStringLiteral("LastDB"), "DSN=a;PWD=Secret123"));
    EXPECT_EQ(mode(), 0600);
    {
      // The inner block matters: the batch writes when it is destroyed at the closing brace,
      // before the next plain write replaces the file again.
      const tl::SettingsWriteBatch batch;
      ASSERT_TRUE(tl::WriteSetting(QStringLiteral("MRU"), QStringLiteral("Param1"), "DSN=b;PWD=Secret456"));
    }
    ASSERT_TRUE(tl::WriteSetting(QStringLiteral("MRU"), QStringLiteral("LastDB"), "DSN=c;PWD=Secret789"));
    EXPECT_EQ(mode(), 0600);
    // Secret456 came from the batch and Secret789 from the write after it. Finding both shows that
    // replacing the whole file carries over entries written earlier, as does the language line
    // that was there at the start.
    const QByteArray bytes = tltest::ReadFile(file);
    EXPECT_TRUE(bytes.contains("Secret456") && bytes.contains("Secret789")) << bytes.constData();
    if (existing) EXPECT_TRUE(bytes.contains("language=DE")) << bytes.constData();
  }
}

TEST_F(Settings, FailedWriteIsReportedAndLeavesTheOldValue) {
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("K"), "old"));
  // A folder where the file's temporary copy would go makes the store unwritable even for root.
  const QString file = tl::SettingsFile();
  // The content is kept aside because the next lines take the real file away to make room for a
  // folder of the same name.
  const QByteArray saved = tltest::ReadFile(file);
  QFile::remove(file);
  // With a directory at the store's own path no file can be put there, whatever the user's rights.
  QDir().mkpath(file);
  EXPECT_FALSE(tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("K"), "new"));
  QDir(file).removeRecursively();
  tltest::WriteFile(file, saved);
  // With the saved bytes back, the read must give "old". A result of "new" would mean the failed
  // write lived on in memory after it had been reported as failed.
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("K"), "", false), Text("old"));
}

TEST_F(Settings, MachineSettingFallsBackToTheMachineKeyThenTheDefault) {
  // The machine store is laid out like a registry export: the full key path in brackets, quoted
  // value names, and typed data such as dword, whose digits are hexadecimal.
  WriteMachine(
      "[SOFTWARE\\Quenterra\\Tallomir For Ruvari SQL Edition\\Settings]\r\n"
      "\"Language\"=\"DE\"\r\n"
      "\"Splash\"=\"\"\r\n"
      "\"Count\"=dword:00000007\r\n");
  const QString s = QStringLiteral("Settings");
  // Nothing per user: the machine's value.
  EXPECT_EQ(tl::ReadMachineSetting(s, QStringLiteral("LANGUAGE"), "EN", false), Text("DE"));
  // A dword is turned into decimal text first, so it answers both text and number reads.
  EXPECT_EQ(tl::ReadMachineSetting(s, QStringLiteral("Count"), 0, false), Text("7"));
  EXPECT_EQ(tl::ReadMachineSetting(s, QStringLiteral("Count"), 0, true), tl::Variant(7.0));
  // Empty or missing on the machine too: the default.
  EXPECT_EQ(tl::ReadMachineSetting(s, QStringLiteral("Splash"), "start", false), Text("start"));
  EXPECT_EQ(tl::ReadMachineSetting(s, QStringLiteral("Other"), 1, true), tl::Variant(1.0));
  // A section without a machine key is no error and ends at the default, like a missing value.
  EXPECT_EQ(tl::ReadMachineSetting(QStringLiteral("NoSection"), QStringLiteral("Language"), "EN", false), Text("EN"));

  // An empty per-user entry counts as missing; so does the sentinel text itself.
  ASSERT_TRUE(tl::WriteSetting(s, QStringLiteral("Language"), ""));
  // Nothing stored per user has any text here, so the search goes on to the machine's DE instead
  // of returning the empty entry.
  EXPECT_EQ(tl::ReadMachineSetting(s, QStringLiteral("Language"), "EN", false), Text("DE"));
  ASSERT_TRUE(tl::WriteSetting(s, QStringLiteral("Language"), "***MISSING***"));
  EXPECT_EQ(tl::ReadMachineSetting(s, QStringLiteral("Language"), "EN", false), Text("DE"));
  // A stored per-user value wins.
  ASSERT_TRUE(tl::WriteSetting(s, QStringLiteral("Language"), "FR"));
  EXPECT_EQ(tl::ReadMachineSetting(s, QStringLiteral("Language"), "EN", false), Text("FR"));
  // The per-user text wins over the machine's 7 even though only its leading number can be used,
  // so the result is 3.
  ASSERT_TRUE(tl::WriteSetting(s, QStringLiteral("Count"), "3 items"));
  EXPECT_EQ(tl::ReadMachineSetting(s, QStringLiteral("Count"), 0, true), tl::Variant(3.0));
}

// The machine part is written only under a key that already exists. Within such a key, new values
// may be added.
TEST_F(Settings, WriteMachineSettingWritesBothWhereTheMachineKeyExists) {
  WriteMachine("[SOFTWARE\\Quenterra\\Tallomir For Ruvari SQL Edition\\Settings]\r\n\"Language\"=\"DE\"\r\n");
  // The lower-case name must hit the existing "Language" value, which is read back under its
  // original spelling below.
  tl::WriteMachineSetting(QStringLiteral("Settings"), QStringLiteral("language"), "IT");
  tl::WriteMachineSetting(QStringLiteral("Settings"), QStringLiteral("Flag"), true);
  // Asks the registry layer directly, because ReadMachineSetting would be answered by the per-user
  // entry and hide a missing machine write.
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE,
                                 QStringLiteral("SOFTWARE\\Quenterra\\Tallomir For Ruvari SQL Edition\\Settings"),
                                 QStringLiteral("Language")),
            Text("IT"));
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE,
                                 QStringLiteral("SOFTWARE\\Quenterra\\Tallomir For Ruvari SQL Edition\\Settings"),
                                 QStringLiteral("Flag")),
            Text("1"));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Language"), "EN", false), Text("IT"));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Flag"), 0, true), tl::Variant(1.0));
}

// The function returns nothing, so the per-user entry is the only sign that it worked. Three
// situations are tried: no machine file, one without the key, and one that can't be opened as a
// file.
TEST_F(Settings, WriteMachineSettingWithoutTheMachineKeyStillWritesPerUser) {
  // No machine file at all.
  tl::WriteMachineSetting(QStringLiteral("Settings"), QStringLiteral("Splash"), "start.htm");
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Splash"), "", false), Text("start.htm"));
  EXPECT_FALSE(QFileInfo::exists(MachineFile()));

  // A machine file without the section's key is left exactly as it was.
  const QByteArray other = "[SOFTWARE\\Quenterra\\Other Product\\Settings]\r\n\"Splash\"=\"x\"\r\n";
  WriteMachine(other);
  tl::WriteMachineSetting(QStringLiteral("Settings"), QStringLiteral("Splash"), "page2.htm");
  // Comparing bytes rather than values also catches a rewrite that would only reorder or reformat
  // another product's key.
  EXPECT_EQ(tltest::ReadFile(MachineFile()), other);
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Splash"), "", false), Text("page2.htm"));

  // A machine store that cannot be written: still nothing reported, the per-user entry written.
  QFile::remove(MachineFile());
  // A directory under the machine file's name makes opening it for writing fail, even for root.
  QDir().mkpath(MachineFile());
  tl::WriteMachineSetting(QStringLiteral("Settings"), QStringLiteral("Splash"), "page3.htm");
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Splash"), "", false), Text("page3.htm"));
}

// The product name chooses both the ini file and the machine key. The shorter name here has no
// "SQL Edition", so the two products share nothing although one name begins with the other.
TEST_F(Settings, TheUpdaterReadsItsOwnProductsLanguage) {
  const QString updater = QString::fromLatin1(tl::kUpdaterProduct);
  EXPECT_EQ(tl::SettingsFile(updater), configDir_ + QStringLiteral("/Quenterra/Tallomir For Ruvari.ini"));
  // The main program's value is not the updater's.
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("Language"), "FR"));
  // Only the main product has a language at this point. Getting the default proves that the lookup
  // did not drift into the other file.
  EXPECT_EQ(tl::ReadProductMachineSetting(updater, QStringLiteral("Settings"), QStringLiteral("Language"), "EN", false),
            Text("EN"));
  WriteMachine("[SOFTWARE\\Quenterra\\Tallomir For Ruvari\\Settings]\r\n\"Language\"=\"NL\"\r\n");
  EXPECT_EQ(tl::ReadProductMachineSetting(updater, QStringLiteral("Settings"), QStringLiteral("Language"), "EN", false),
            Text("NL"));
  {
    // Writes with QSettings directly, as a separate program would. The block ends its lifetime,
    // which flushes the value to disk before the reads below. The key is in lower case because
    // that is how the store looks names up.
    QSettings u(tl::SettingsFile(updater), QSettings::IniFormat);
    u.setValue(QStringLiteral("settings/language"), QStringLiteral("ES"));
  }
  EXPECT_EQ(tl::ReadProductMachineSetting(updater, QStringLiteral("Settings"), QStringLiteral("Language"), "EN", false),
            Text("ES"));
  EXPECT_EQ(tl::ReadProductSetting(updater, QStringLiteral("SETTINGS"), QStringLiteral("Language"), "EN", false),
            Text("ES"));
  // The updater's ES must leave the main product's value as it was.
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Language"), "EN", false), Text("FR"));
}

TEST_F(Settings, DeletingASectionRemovesOnlyItsEntries) {
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("frmMainTop"), 100));
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("hSplitter"), 3000));
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("Settings"), QStringLiteral("Logging"), 1));
  // This section name begins with the one to be deleted, so a removal that compared only prefixes
  // would take it too.
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("WindowPosX"), QStringLiteral("k"), 1));
  EXPECT_TRUE(tl::DeleteSettingSection(QStringLiteral("WINDOWPOS")));
  // The defaults 0 and 3015 differ from the stored 100 and 3000, so a value that survived would
  // show.
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("WindowPos"), QStringLiteral("frmMainTop"), 0, true), tl::Variant(0.0));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("WindowPos"), QStringLiteral("hSplitter"), 3015, true), tl::Variant(3015.0));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("Settings"), QStringLiteral("Logging"), 0, true), tl::Variant(1.0));
  EXPECT_EQ(tl::ReadSetting(QStringLiteral("WindowPosX"), QStringLiteral("k"), 0, true), tl::Variant(1.0));
}

// The writes and removals of a batch (nested ones too) are read back inside it and reach the file
// together when the outermost batch closes; until then the file is as it was. Another product's
// store is read from its own file.
TEST_F(Settings, ABatchWritesTheFileOnceWhenItCloses) {
  const QString section = QStringLiteral("Settings");
  ASSERT_TRUE(tl::WriteSetting(section, QStringLiteral("Kept"), "old"));
  ASSERT_TRUE(tl::WriteSetting(QStringLiteral("WindowPos"), QStringLiteral("Top"), 5));
  const QString file = tl::SettingsFile();
  // The exact bytes before the batch; they are compared while it is open to show that nothing has
  // been written yet.
  const QByteArray before = tltest::ReadFile(file);
  {
    tl::SettingsWriteBatch batch;
    EXPECT_TRUE(tl::WriteSetting(section, QStringLiteral("Kept"), "new"));
    {
      // Closing the inner batch must not write; only the end of the outermost one does, so nested
      // code can open its own batch freely.
      tl::SettingsWriteBatch inner;
      EXPECT_TRUE(tl::WriteSetting(section, QStringLiteral("Added"), 7));
      EXPECT_TRUE(tl::DeleteSettingSection(QStringLiteral("WindowPos")));
    }
    EXPECT_EQ(tltest::ReadFile(file), before);
    // The file still holds the old state here, so these reads must be answered from the pending
    // changes, including the section removal, which gives the default 0 instead of 5.
    EXPECT_EQ(tl::ReadSetting(section, QStringLiteral("Kept"), "", false), Text("new"));
    EXPECT_EQ(tl::ReadSetting(section, QStringLiteral("Added"), 0, true), tl::Variant(7.0));
    EXPECT_EQ(tl::ReadSetting(QStringLiteral("WindowPos"), QStringLiteral("Top"), 0, true), tl::Variant(0.0));
    // The pending "new" belongs to the main product's store and must not answer for the updater,
    // whose file has no such entry.
    EXPECT_EQ(tl::ReadProductSetting(QString::fromLatin1(tl::kUpdaterProduct), section, QStringLiteral("Kept"), "none", false),
              Text("none"));
    // Compared again because the reads above could have forced the pending changes out.
    EXPECT_EQ(tltest::ReadFile(file), before);
  }
  const QByteArray after = tltest::ReadFile(file);
  EXPECT_TRUE(after.contains("kept=new")) << after.constData();
  EXPECT_TRUE(after.contains("added=7")) << after.constData();
  // Deletions have to reach the file as well; a batch that merged only its additions would bring
  // the old window position back.
  EXPECT_FALSE(after.contains("top=")) << after.constData();
  // After the batch every write is in the file at once again.
  EXPECT_TRUE(tl::WriteSetting(section, QStringLiteral("Kept"), "last"));
  EXPECT_TRUE(tltest::ReadFile(file).contains("kept=last"));
}
