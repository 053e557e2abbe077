/*
 * Exercises a Windows-style registry whose roots are each kept in a text file of bracketed
 * sections and name=value lines. The fixture points two environment variables at folders of its
 * own, so the tl::Registry calls find their store files there. A test seeds a store with raw text,
 * calls the functions, then compares return codes, values read back or the exact bytes of the
 * file. Calls take a root constant or a handle from RegistryOpenKey, which stays usable until
 * RegistryCloseKey. The environment is shared by the whole process, so SetUp and TearDown must run
 * around each body.
 */
#include "shared/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>
#include <iterator>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestEnv.h"

namespace {

// Decodes up to the first NUL, so text with an embedded NUL has to call fromUtf8 with an explicit
// length instead, as the round-trip test does.
QString RegUtf(const char* s) { return QString::fromUtf8(s); }

// Every test gets its own machine folder and user config folder, so fixture files never meet.
class Registry : public ::testing::Test {
 protected:
  // The old values must be read before qputenv replaces them, since TearDown has no other source
  // for them. No store file is written here, so a test that skips WriteMachine runs against a
  // machine root without a file.
  void SetUp() override {
    oldMachine_ = qgetenv("TALLOMIR_MACHINE_DIR");
    oldConfig_ = qgetenv("XDG_CONFIG_HOME");
    machineDir_ = tltest::FreshDir(QStringLiteral("machine"));
    configDir_ = tltest::FreshDir(QStringLiteral("config"));
    qputenv("TALLOMIR_MACHINE_DIR", QFile::encodeName(machineDir_));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir_));
  }
  // Without this, code that runs later in the same process would still look for its stores in the
  // folders of a finished test.
  void TearDown() override {
    qputenv("TALLOMIR_MACHINE_DIR", oldMachine_);
    qputenv("XDG_CONFIG_HOME", oldConfig_);
  }

  QString MachineFile() const { return machineDir_ + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"); }
  // The text is taken up to its first NUL, so fixture content cannot hold a raw zero byte; a
  // stored zero has to be spelled in hex form. Calling it again within one test replaces the
  // store, and later registry calls are expected to see the new content.
  void WriteMachine(const char* content) { tltest::WriteFile(MachineFile(), QByteArray(content)); }

  // Environment values as they were before SetUp, kept as bytes so they go back without a change
  // of encoding.
  QByteArray oldMachine_, oldConfig_;
  QString machineDir_, configDir_;
};

// The doubled backslashes are C++ escapes: the file itself holds [Software\Test]. In "Quoted" the
// \\r\\n is a written escape inside the value, while the \r\n at the end of each literal is the
// real line end. The last header adds a subkey and spells its parent differently, which must not
// hide the values above it.
const char kSample[] =
    "; installed by setup\r\n"
    "[Software\\Test]\r\n"
    "\"Text\"=\"hello\"\r\n"
    "\"EmptyText\"=\"\"\r\n"
    "\"ZeroBytes\"=hex(1):\r\n"
    "\"NoNul\"=hex(1):61,62,63\r\n"
    "\"Latin\"=hex(1):63,61,66,e9,00\r\n"
    "\"Num\"=dword:0000000c\r\n"
    "\"Neg\"=dword:ffffffff\r\n"
    "\"Bin1\"=hex:01\r\n"
    "\"Bin4\"=hex:01,02,03,04\r\n"
    "\"Bin5\"=hex:01,02,03,04,05\r\n"
    "\"Expand\"=hex(2):41,00\r\n"
    "\"Quoted\"=\"a \\\"q\\\" \\\\ b\\r\\nline\"\r\n"
    "\"Path\"=\"C:\\Temp\"\r\n"
    "@=\"the default\"\r\n"
    "Plain = some text \r\n"
    "\"Broken\"=dword:xyz\r\n"
    "\r\n"
    "[SOFTWARE\\Test\\Sub]\r\n";

}  // namespace

// Runs each entry of the sample through both ways of reading: an open handle with a return code,
// and the one-call reader that has only a value to report.
TEST_F(Registry, QueryReadsEachStoredKindAsTheWindowsReaderWould) {
  WriteMachine(kSample);
  // rc is what RegistryQueryValue must return, and value is what its output argument must hold
  // afterwards.
  struct Case {
    const char* name;
    std::int32_t rc;
    tl::Variant value;  // "stale" where the value must stay unset
  };
  // A marker put into the output before each query. It tells a failed query that left the argument
  // alone from a successful one that set it to nothing, as "ZeroBytes" does.
  const tl::Variant stale(QStringLiteral("stale"));
  // Text loses its last byte whatever that byte is: "NoNul" stores 61 62 63, so 3 - 1 = 2
  // characters remain, while "Latin" stores five bytes and keeps four. Binary puts the first byte
  // lowest, so 01 02 03 04 reads as 0x04030201. "Plain" shows that unquoted names and values are
  // accepted, with the spaces around them dropped.
  const Case cases[] = {
      {"Text", 0, tl::Variant(QStringLiteral("hello"))},
      {"text", 0, tl::Variant(QStringLiteral("hello"))},           // names ignore case
      {"EmptyText", 0, tl::Variant(QString())},                    // "" with its NUL: empty text
      {"ZeroBytes", 0, tl::Variant()},                             // no bytes at all: nothing
      {"NoNul", 0, tl::Variant(QStringLiteral("ab"))},             // size - 1 characters
      {"Latin", 0, tl::Variant(RegUtf("caf\xC3\xA9"))},               // not UTF-8: Latin-1
      {"Num", 0, tl::Variant(12)},
      {"Neg", 0, tl::Variant(-1)},
      {"Bin1", 0, tl::Variant(1)},                                 // little-endian, zero-extended
      {"Bin4", 0, tl::Variant(0x04030201)},
      {"Bin5", tl::ERROR_MORE_DATA, stale},                        // never read past four bytes
      {"Expand", -1, stale},                                       // a type not read
      {"Quoted", 0, tl::Variant(QStringLiteral("a \"q\" \\ b\r\nline"))},
      {"Path", 0, tl::Variant(QStringLiteral("C:\\Temp"))},        // unknown escape kept
      {"", 0, tl::Variant(QStringLiteral("the default"))},
      {"Plain", 0, tl::Variant(QStringLiteral("some text"))},
      {"Broken", tl::ERROR_FILE_NOT_FOUND, stale},                 // malformed line is no value
      {"Missing", tl::ERROR_FILE_NOT_FOUND, stale},
  };
  // The key is spelled unlike its section header on purpose, so the whole table also depends on
  // key names ignoring case.
  const std::int32_t h = tl::RegistryOpenKey(tl::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\TEST"));
  ASSERT_NE(h, 0);
  for (const Case& c : cases) {
    // Reset for each case, or the value of the previous case could pass for the result of this
    // one.
    tl::Variant v = stale;
    EXPECT_EQ(tl::RegistryQueryValue(h, QString::fromUtf8(c.name), v), c.rc) << c.name;
    EXPECT_EQ(v, c.value) << c.name << " got " << v.ToString().toStdString();
    // The one-call reader gives the same value, or nothing where the query failed.
    const tl::Variant got = tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Test"),
                                                 QString::fromUtf8(c.name));
    // The one-call reader has no return code, so a missing value and one too large both come back
    // as an unset Variant.
    EXPECT_EQ(got, c.rc == 0 ? c.value : tl::Variant()) << c.name;
  }
  tl::RegistryCloseKey(h);
}

// Covers the failure results: readers give an unset Variant, RegistryOpenKey gives 0, enumeration
// gives an empty name and queries give an error code.
TEST_F(Registry, MissingKeysHandlesAndRootsGiveNothing) {
  WriteMachine(kSample);
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Nope"), QStringLiteral("Text")),
            tl::Variant());
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_CURRENT_USER, QStringLiteral("Software\\Test"), QStringLiteral("Text")),
            tl::Variant());
  // 12345 is neither a root constant nor a handle that was opened here, so it must act like a
  // missing key.
  EXPECT_EQ(tl::RegistryGetValue(12345, QStringLiteral("Software\\Test"), QStringLiteral("Text")), tl::Variant());
  EXPECT_EQ(tl::RegistryOpenKey(tl::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Nope")), 0);

  tl::Variant v = QStringLiteral("stale");
  // 0 is what a failed open returns, so passing it on unchecked must end in an error code and
  // leave v as it was.
  EXPECT_EQ(tl::RegistryQueryValue(0, QStringLiteral("Text"), v), tl::ERROR_INVALID_HANDLE);
  EXPECT_EQ(v, tl::Variant(QStringLiteral("stale")));
  EXPECT_EQ(tl::RegistryEnumKeyName(0, 0), QString());
  EXPECT_EQ(tl::RegistryEnumValueName(0, 0), QString());
  tl::RegistryCloseKey(0);  // harmless

  // A closed handle is dead.
  const std::int32_t h = tl::RegistryOpenKey(tl::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Test"));
  // Real handles are positive, which keeps them apart from the 0 of a failed open. The assertion
  // matters here, because the check after closing would also pass with a handle that was never
  // valid.
  ASSERT_GT(h, 0);
  tl::RegistryCloseKey(h);
  EXPECT_EQ(tl::RegistryQueryValue(h, QStringLiteral("Text"), v), tl::ERROR_INVALID_HANDLE);

  // Without any file, the root still opens but holds nothing.
  EXPECT_TRUE(tl::RegistryKeyExists(tl::HKEY_CLASSES_ROOT, QString()));
  EXPECT_FALSE(tl::RegistryKeyExists(tl::HKEY_CLASSES_ROOT, QStringLiteral("CLSID")));
}

// One section header is enough to make all its ancestors exist, and a key opened from a handle is
// resolved below that handle's key.
TEST_F(Registry, KeysExistThroughTheirSectionsOrSectionsBelowAndOpenRelatively) {
  WriteMachine("[SOFTWARE\\Vendor\\App\\Settings]\r\n\"Language\"=\"DE\"\r\n");
  // Covers parents without a section of their own, other letter case, and stray separators:
  // trailing, leading and doubled backslashes do not change the path.
  for (const char* key : {"SOFTWARE", "software\\vendor", "SOFTWARE\\Vendor\\App\\Settings", "SOFTWARE\\Vendor\\",
                          "\\SOFTWARE\\\\Vendor"})
    EXPECT_TRUE(tl::RegistryKeyExists(tl::HKEY_LOCAL_MACHINE, QString::fromUtf8(key))) << key;
  // Paths match by whole components from the root down: "Vend" is only the start of a component,
  // "X" lies below the deepest section, and "Vendor" is not a top-level key.
  for (const char* key : {"SOFTWARE\\Vend", "SOFTWARE\\Vendor\\App\\Settings\\X", "Vendor"})
    EXPECT_FALSE(tl::RegistryKeyExists(tl::HKEY_LOCAL_MACHINE, QString::fromUtf8(key))) << key;

  const std::int32_t vendor = tl::RegistryOpenKey(tl::HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Vendor"));
  ASSERT_GT(vendor, 0);
  // The path is relative to the vendor handle, so it stands for SOFTWARE\Vendor\App\Settings.
  const std::int32_t settings = tl::RegistryOpenKey(vendor, QStringLiteral("App\\Settings"));
  ASSERT_GT(settings, 0);
  EXPECT_NE(settings, vendor);
  // An open handle also serves in place of a root constant in the one-call reader.
  EXPECT_EQ(tl::RegistryGetValue(vendor, QStringLiteral("app\\settings"), QStringLiteral("LANGUAGE")),
            tl::Variant(QStringLiteral("DE")));
  tl::Variant v;
  EXPECT_EQ(tl::RegistryQueryValue(settings, QStringLiteral("Language"), v), 0);
  EXPECT_EQ(v, tl::Variant(QStringLiteral("DE")));
  tl::RegistryCloseKey(settings);
  tl::RegistryCloseKey(vendor);
}

// Subkeys come out sorted without regard to case, values in the order they first appear in the
// file. The fixture spells Formats three ways and splits Text over two sections, so merging is
// tested along with order.
TEST_F(Registry, EnumerationListsSubKeysSortedAndValuesInFileOrder) {
  WriteMachine(
      "[Formats\\dBASE IV]\r\n\"ExportFilter\"=\"dBASE IV (*.dbf)\"\r\n"
      "[Formats\\Text]\r\n\"b\"=\"2\"\r\n\"A\"=\"1\"\r\n\"c\"=dword:00000003\r\n"
      "[formats\\excel 8.0\\Deeper]\r\n"
      "[FORMATS\\TEXT]\r\n\"B\"=\"again\"\r\n\"d\"=\"4\"\r\n"
      "[Formats\\Paradox]\r\n");
  const std::int32_t h = tl::RegistryOpenKey(tl::HKEY_LOCAL_MACHINE, QStringLiteral("Formats"));
  ASSERT_GT(h, 0);
  QStringList keys;
  // Enumeration has no count to ask for; the first empty name ends the loop.
  for (int i = 0;; ++i) {
    const QString name = tl::RegistryEnumKeyName(h, i);
    if (name.isEmpty()) break;
    keys << name;
  }
  // A key named by a deeper section only ("excel 8.0") counts; two spellings of Text are one key.
  EXPECT_EQ(keys, (QStringList{"dBASE IV", "excel 8.0", "Paradox", "Text"}));
  // The four keys have indexes 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(tl::RegistryEnumKeyName(h, 4), QString());  // index == count
  EXPECT_EQ(tl::RegistryEnumKeyName(h, -1), QString());
  tl::RegistryCloseKey(h);

  const std::int32_t text = tl::RegistryOpenKey(tl::HKEY_LOCAL_MACHINE, QStringLiteral("Formats\\Text"));
  QStringList values;
  for (int i = 0;; ++i) {
    const QString name = tl::RegistryEnumValueName(text, i);
    if (name.isEmpty()) break;
    values << name;
  }
  // "B" in the second section is the same value as "b", so it keeps the first place and spelling
  // and adds no entry. That leaves b, A, c, d from five lines.
  EXPECT_EQ(values, (QStringList{"b", "A", "c", "d"}));
  // The later section's entry wins, as reading the file top to bottom would give.
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("Formats\\Text"), QStringLiteral("b")),
            tl::Variant(QStringLiteral("again")));
  tl::RegistryCloseKey(text);
}

// A name may have at most kRegistryEnumBufferChars - 1 characters, one fewer than the buffer
// holds. A longer name still occupies its index, so a loop that stops at the first empty name
// would stop there too.
TEST_F(Registry, EnumerationGivesNothingForNamesThatDoNotFitTheBuffer) {
  const QByteArray longName(tl::kRegistryEnumBufferChars, 'x');
  const QByteArray fits(tl::kRegistryEnumBufferChars - 1, 'y');
  // The x name sorts before the y name, which puts the oversized key at index 0 and the fitting
  // one at index 1. The joined QByteArray is a temporary that lives until the call returns, so
  // passing its constData is valid here.
  WriteMachine(QByteArray("[K\\" + longName + "]\r\n[K\\" + fits + "]\r\n[V]\r\n\"" + longName + "\"=\"1\"\r\n")
                   .constData());
  const std::int32_t k = tl::RegistryOpenKey(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"));
  EXPECT_EQ(tl::RegistryEnumKeyName(k, 0), QString());
  // Index 1 still gives the second key, which shows that the oversized one is passed over in
  // silence but not removed from the numbering.
  EXPECT_EQ(tl::RegistryEnumKeyName(k, 1), QString::fromLatin1(fits));
  const std::int32_t v = tl::RegistryOpenKey(tl::HKEY_LOCAL_MACHINE, QStringLiteral("V"));
  EXPECT_EQ(tl::RegistryEnumValueName(v, 0), QString());
  tl::RegistryCloseKey(k);
  tl::RegistryCloseKey(v);
}

// The type argument decides how a value is stored, not the kind of value passed in: the text "12"
// becomes dword:0000000c, an unset value becomes 0, and -2 becomes fffffffe.
TEST_F(Registry, WritesStoreTextWithNulAndDwordAsFourBytes) {
  WriteMachine("[Software\\Test]\r\n");
  const QString key = QStringLiteral("Software\\Test");
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("S"), QStringLiteral("abc"), tl::REG_SZ), 0);
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("N"), QStringLiteral("12"), tl::REG_DWORD), 0);
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("E"), tl::Variant(), tl::REG_DWORD), 0);
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("M"), -2, tl::REG_DWORD), 0);
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("Z"), QString(), tl::REG_SZ), 0);
  // Comparing the whole file also fixes the layout: new values are appended in the order of the
  // calls, numbers have eight lowercase hex digits, and lines end in CR LF.
  EXPECT_EQ(tltest::ReadFile(MachineFile()),
            QByteArray("[Software\\Test]\r\n\"S\"=\"abc\"\r\n\"N\"=dword:0000000c\r\n\"E\"=dword:00000000\r\n"
                       "\"M\"=dword:fffffffe\r\n\"Z\"=\"\"\r\n"));
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("N")), tl::Variant(12));
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("M")), tl::Variant(-2));
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("Z")), tl::Variant(QString()));

  // Other types write nothing and still report success; a value that is no 32-bit number is
  // refused rather than stored as 0.
  const QByteArray before = tltest::ReadFile(MachineFile());
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("B"), 1, tl::REG_BINARY), 0);
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("X"), QStringLiteral("x"), 2), 0);
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("Bad"), QStringLiteral("abc"), tl::REG_DWORD),
            tl::ERROR_INVALID_PARAMETER);
  // 3e9 would fit an unsigned 32-bit number but is above 2147483647, the largest signed one, and
  // is refused.
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, key, QStringLiteral("Big"), 3e9, tl::REG_DWORD),
            tl::ERROR_INVALID_PARAMETER);
  // The bytes must be identical, so neither the ignored types nor the refused numbers may leave a
  // line behind.
  EXPECT_EQ(tltest::ReadFile(MachineFile()), before);
}

// Checks that quoting and escaping lose nothing, using texts and names that the file syntax could
// mistake for something else.
TEST_F(Registry, TextsSurviveTheFileRoundTrip) {
  WriteMachine("[K]\r\n");
  // The trailing backslash in "C:\dir\" would swallow the closing quote if it were not escaped,
  // and "dword:00000001" must come back as text, not as the number 1. The last text has length 10
  // because the NUL counts: 3 + 1 + 6.
  const QString texts[] = {
      QStringLiteral("  padded  "), QStringLiteral("a \"quoted\" word"), QStringLiteral("C:\\dir\\"),
      QStringLiteral("two\r\nlines\nand\rmore"), RegUtf("Grüße 漢字 \xF0\x9F\x98\x80"), QStringLiteral("x=y; # [z]"),
      QStringLiteral("\\n literally"), QStringLiteral("dword:00000001"), QStringLiteral("hex:01"),
      QString::fromUtf8("nul\0inside", 10),
  };
  // These names look like the default-value mark, comments, a section header or a separator, and
  // one is only spaces, so each depends on being quoted in the file.
  const QString names[] = {QStringLiteral("plain"), QStringLiteral("with \"quote\""), QStringLiteral("a=b"),
                           QStringLiteral("@"), QStringLiteral("back\\slash"), QStringLiteral(";semi"),
                           QStringLiteral("[br]"), QStringLiteral("   "), QStringLiteral("#hash"),
                           RegUtf("Ünï")};
  // Both arrays are walked with one index, so a new text needs a new name as well.
  static_assert(std::size(texts) == std::size(names));
  for (size_t i = 0; i < std::size(texts); ++i)
    ASSERT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), names[i], texts[i], tl::REG_SZ), 0) << i;
  // Reading starts only after everything is written, so a write that damaged an earlier entry
  // would show up here.
  for (size_t i = 0; i < std::size(texts); ++i)
    EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), names[i]), tl::Variant(texts[i])) << i;
  // "@" as a name is not the default value.
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QString()), tl::Variant());
}

// Overwriting changes one line in place and leaves the lines around it alone, even one that cannot
// be parsed.
TEST_F(Registry, OverwriteKeepsSpellingPlaceCommentsAndOtherLines) {
  WriteMachine(
      "# header comment\n"
      "[Software\\Test]\n"
      "; about Language\n"
      "\"Language\"=\"EN\"\n"
      "something odd\n"
      "\"Other\"=\"x\"\n"
      "\n"
      "; next section\n"
      "[Software\\Test\\Child]\n"
      "\"c\"=\"1\"\n");
  // Key and value are spelled differently from the file, and the file's own spelling must survive
  // the write.
  ASSERT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("software\\test"), QStringLiteral("LANGUAGE"),
                                 QStringLiteral("DE"), tl::REG_SZ),
            0);
  ASSERT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Test"), QStringLiteral("New"),
                                 QStringLiteral("n"), tl::REG_SZ),
            0);
  // "New" goes after the last entry of its section, ahead of the blank line and the comment that
  // introduces the next one. The input had bare LF line ends, and a write turns them all into CR
  // LF.
  EXPECT_EQ(tltest::ReadFile(MachineFile()),
            QByteArray("# header comment\r\n"
                       "[Software\\Test]\r\n"
                       "; about Language\r\n"
                       "\"Language\"=\"DE\"\r\n"
                       "something odd\r\n"
                       "\"Other\"=\"x\"\r\n"
                       "\"New\"=\"n\"\r\n"
                       "\r\n"
                       "; next section\r\n"
                       "[Software\\Test\\Child]\r\n"
                       "\"c\"=\"1\"\r\n"));
}

// Writing needs a key that exists already. A\B has no section of its own but exists through A\B\C,
// so it can take a value, while A\X is refused.
TEST_F(Registry, SetValueNeverCreatesAKeyButFillsOneThatExistsThroughItsSubKeys) {
  WriteMachine("[A\\B\\C]\r\n");
  const QByteArray before = tltest::ReadFile(MachineFile());
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("A\\X"), QStringLiteral("v"),
                                 QStringLiteral("1"), tl::REG_SZ),
            tl::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(tltest::ReadFile(MachineFile()), before);
  EXPECT_FALSE(tl::RegistryKeyExists(tl::HKEY_LOCAL_MACHINE, QStringLiteral("A\\X")));

  // Nothing is created for a root without a file either.
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_CLASSES_ROOT, QStringLiteral("CLSID"), QStringLiteral("v"),
                                 QStringLiteral("1"), tl::REG_SZ),
            tl::ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(QFileInfo::exists(tl::RegistryStoreFile(tl::HKEY_CLASSES_ROOT)));

  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("A\\B"), QStringLiteral("v"),
                                 QStringLiteral("1"), tl::REG_SZ),
            0);
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("A\\B"), QStringLiteral("V")),
            tl::Variant(QStringLiteral("1")));
  EXPECT_TRUE(tl::RegistryKeyExists(tl::HKEY_LOCAL_MACHINE, QStringLiteral("A\\B\\C")));
}

// Changing values has to go through RegistrySetValue with a root and a path, because a handle from
// RegistryOpenKey is refused for writing.
TEST_F(Registry, HandlesFromOpenKeyAreForReadingOnly) {
  WriteMachine("[K]\r\n\"v\"=\"old\"\r\n");
  const std::int32_t h = tl::RegistryOpenKey(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"));
  ASSERT_GT(h, 0);
  EXPECT_EQ(tl::RegistryWriteValue(h, QStringLiteral("v"), tl::REG_SZ, QStringLiteral("new")), tl::ERROR_ACCESS_DENIED);
  // A type that is not stored reports success even on a read-only handle, so a return of 0 does
  // not prove that anything was written.
  EXPECT_EQ(tl::RegistryWriteValue(h, QStringLiteral("v"), tl::REG_BINARY, 1), 0);  // writes nothing
  EXPECT_EQ(tl::RegistryWriteValue(0, QStringLiteral("v"), tl::REG_SZ, QStringLiteral("new")), tl::ERROR_INVALID_HANDLE);
  tl::RegistryCloseKey(h);
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("v")),
            tl::Variant(QStringLiteral("old")));
}

// Deletion ignores case and touches only the named value; the key, its other values and its
// subkeys stay.
TEST_F(Registry, DeleteValueRemovesOneValueAndTheResetLoopEnds) {
  WriteMachine("[WindowPos]\r\n\"frmATop\"=\"1\"\r\n\"frmALeft\"=\"2\"\r\n\"hSplitter\"=dword:00000003\r\n"
               "[WindowPos\\Keep]\r\n\"k\"=\"1\"\r\n");
  tl::RegistryDeleteValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("windowpos"), QStringLiteral("FRMALEFT"));
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("WindowPos"), QStringLiteral("frmALeft")),
            tl::Variant());
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("WindowPos"), QStringLiteral("frmATop")),
            tl::Variant(QStringLiteral("1")));
  // Missing values, keys and roots are ignored.
  tl::RegistryDeleteValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("WindowPos"), QStringLiteral("nope"));
  tl::RegistryDeleteValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("Nope"), QStringLiteral("x"));
  // 7 is no root. Had this call removed frmATop anyway, the loop below would finish in one round,
  // not two.
  tl::RegistryDeleteValue(7, QStringLiteral("WindowPos"), QStringLiteral("frmATop"));

  // Reading index 0 and deleting it until nothing is left must end, with every value gone.
  const std::int32_t h = tl::RegistryOpenKey(tl::HKEY_LOCAL_MACHINE, QStringLiteral("WindowPos"));
  ASSERT_GT(h, 0);
  int rounds = 0;
  // The handle stays open while the values are deleted by path, so it must see each deletion;
  // otherwise index 0 would give the same name for ever. The limit of 10 rounds turns such an
  // endless loop into a failed check.
  for (QString name = tl::RegistryEnumValueName(h, 0); !name.isEmpty() && rounds < 10;
       name = tl::RegistryEnumValueName(h, 0), ++rounds)
    tl::RegistryDeleteValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("WindowPos"), name);
  tl::RegistryCloseKey(h);
  // Three values were stored and one was deleted above, so two rounds remain.
  EXPECT_EQ(rounds, 2);
  EXPECT_TRUE(tl::RegistryKeyExists(tl::HKEY_LOCAL_MACHINE, QStringLiteral("WindowPos")));
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("WindowPos\\Keep"), QStringLiteral("k")),
            tl::Variant(QStringLiteral("1")));
}

// Values written under one root must not show up under another, and only the current user's root
// follows XDG_CONFIG_HOME.
TEST_F(Registry, EachRootHasItsOwnFileAndTheUserRootLivesInTheUserConfig) {
  EXPECT_EQ(tl::RegistryStoreFile(tl::HKEY_CURRENT_USER), configDir_ + QStringLiteral("/Quenterra/HKEY_CURRENT_USER.ini"));
  EXPECT_EQ(tl::RegistryStoreFile(tl::HKEY_LOCAL_MACHINE), MachineFile());
  EXPECT_EQ(tl::RegistryStoreFile(tl::HKEY_CLASSES_ROOT), machineDir_ + QStringLiteral("/HKEY_CLASSES_ROOT.ini"));
  // A number that is no root has no file, which shows as an empty path.
  EXPECT_EQ(tl::RegistryStoreFile(0), QString());

  tltest::WriteFile(tl::RegistryStoreFile(tl::HKEY_CURRENT_USER), "[Software\\ODBC]\r\n\"Dir\"=\"/home/u\"\r\n");
  tltest::WriteFile(tl::RegistryStoreFile(tl::HKEY_CLASSES_ROOT), "[CLSID\\{X}]\r\n@=\"Provider\"\r\n");
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_CURRENT_USER, QStringLiteral("Software\\ODBC"), QStringLiteral("Dir")),
            tl::Variant(QStringLiteral("/home/u")));
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\ODBC"), QStringLiteral("Dir")),
            tl::Variant());
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_CLASSES_ROOT, QStringLiteral("CLSID\\{x}"), QString()),
            tl::Variant(QStringLiteral("Provider")));

  // Values of a root itself go to a "[]" section and read back from there.
  ASSERT_EQ(tl::RegistrySetValue(tl::HKEY_CURRENT_USER, QString(), QStringLiteral("r"), 5, tl::REG_DWORD), 0);
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_CURRENT_USER, QString(), QStringLiteral("R")), tl::Variant(5));
  EXPECT_TRUE(tltest::ReadFile(tl::RegistryStoreFile(tl::HKEY_CURRENT_USER)).contains("[]\r\n\"r\"=dword:00000005"));
}

// An empty variable counts as not set. Only the path is compared, so the test never touches the
// system folder.
TEST_F(Registry, MachineFolderDefaultsToTheSystemConfigFolder) {
  qputenv("TALLOMIR_MACHINE_DIR", QByteArray());
  EXPECT_EQ(tl::RegistryStoreFile(tl::HKEY_LOCAL_MACHINE), QStringLiteral("/etc/xdg/tallomir/HKEY_LOCAL_MACHINE.ini"));
}

// A missing file counts as an empty store, but one that exists and cannot be read is a failure.
// Treating both alike would let the next write replace content that was never loaded.
TEST_F(Registry, AStoreThatCannotBeReadIsNeverOverwritten) {
  // A folder where the file should be: it exists but cannot be read as a file.
  QDir().mkpath(MachineFile());
  tltest::WriteFile(MachineFile() + QStringLiteral("/inside.txt"), "keep");
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("v")), tl::Variant());
  // Even the root does not exist here, unlike a root that merely has no file, which still opens.
  EXPECT_FALSE(tl::RegistryKeyExists(tl::HKEY_LOCAL_MACHINE, QString()));
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, QString(), QStringLiteral("v"), QStringLiteral("1"), tl::REG_SZ),
            tl::ERROR_ACCESS_DENIED);
  EXPECT_TRUE(QFileInfo(MachineFile()).isDir());
  // The file inside shows that the folder was not removed and created again.
  EXPECT_EQ(tltest::ReadFile(MachineFile() + QStringLiteral("/inside.txt")), QByteArray("keep"));
}

// A write that fails must report it and leave the old value readable; RegistryDeleteValue has no
// result, so its failure shows only in the value that remains.
TEST_F(Registry, AReadOnlyMachineStoreRefusesWrites) {
  // Permission bits do not stop root, so the refusal could not be observed.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  WriteMachine("[K]\r\n\"v\"=\"old\"\r\n");
  QFile::setPermissions(MachineFile(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  // The folder is locked as well as the file, since a read-only file can still be replaced by
  // renaming another over it when its folder is writable.
  QFile::setPermissions(machineDir_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("v"), QStringLiteral("new"),
                                 tl::REG_SZ),
            tl::ERROR_ACCESS_DENIED);
  tl::RegistryDeleteValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("v"));
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("v")),
            tl::Variant(QStringLiteral("old")));
  // Write permission is needed again before anything in the folder can be removed.
  QFile::setPermissions(machineDir_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Names that differ only in case, and sections that do, count as one. Since the last entry is the
// one that reads see, a write must land there and a delete must take every copy.
TEST_F(Registry, DuplicateEntriesCollapseIntoTheOneWrittenAndDeleteRemovesThemAll) {
  WriteMachine("[K]\r\n\"v\"=\"1\"\r\n\"V\"=\"2\"\r\n\"w\"=\"keep\"\r\n[k]\r\n\"v\"=\"3\"\r\n");
  ASSERT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("v"), QStringLiteral("new"),
                                 tl::REG_SZ),
            0);
  // The entries 1 and 2 go and the last one, in [k], takes the new text. The header [k] stays
  // although it is only another spelling of [K].
  EXPECT_EQ(tltest::ReadFile(MachineFile()), QByteArray("[K]\r\n\"w\"=\"keep\"\r\n[k]\r\n\"v\"=\"new\"\r\n"));

  // Duplicates inside one section: the last one is the one kept.
  WriteMachine("[K]\r\n\"a\"=\"1\"\r\n\"A\"=\"2\"\r\n\"a\"=\"3\"\r\n");
  ASSERT_EQ(tl::RegistrySetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("A"), QStringLiteral("x"),
                                 tl::REG_SZ),
            0);
  // The kept entry was the third, spelled "a", so that spelling stays although the write used "A".
  EXPECT_EQ(tltest::ReadFile(MachineFile()), QByteArray("[K]\r\n\"a\"=\"x\"\r\n"));

  WriteMachine("[K]\r\n\"v\"=\"1\"\r\n\"V\"=\"2\"\r\n\"w\"=\"keep\"\r\n[k]\r\n\"v\"=\"3\"\r\n");
  // Removing only the last entry would bring an older one back: with 3 gone, a read would find 2.
  tl::RegistryDeleteValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("v"));
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("v")), tl::Variant());
  EXPECT_EQ(tl::RegistryGetValue(tl::HKEY_LOCAL_MACHINE, QStringLiteral("K"), QStringLiteral("w")),
            tl::Variant(QStringLiteral("keep")));
}
