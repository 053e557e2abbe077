#include "shell/language/clsResourceVariables.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include "shared/AppGlobals.h"
#include "shared/TaggedFile.h"
#include "shell/language/clsLanguage.h"
#include "support/TestEnv.h"

using namespace tl;

namespace {

clsResourceVariables Loaded(const char* text) {
  clsResourceVariables v;
  v.Load(QString::fromUtf8(text));
  return v;
}

}  // namespace

TEST(ProgramVariables, LoadReadsNameValueLinesAsTheyStand) {
  const clsResourceVariables v = Loaded(
      "plain=value\r\n"
      "   ; a comment after blanks\r\n"
      ";another=comment\r\n"
      "   \r\n"
      "\r\n"
      "spaced = both sides \r\n"
      "=starts with equals\r\n"
      "no equals sign\r\n"
      "  lead=x=y\r\n"
      "last without line break=lost");

  struct Case {
    const char* name;
    const char* expected;
  };
  const Case present[] = {
      {"plain", "value"},
      {"PLAIN", "value"},  // names ignore letter case
      {"spaced ", " both sides "},
      {"=starts with equals", ""},
      {"no equals sign", ""},
      {"  lead", "x=y"},  // the first "=" splits; blanks before the name belong to it
  };
  for (const Case& c : present)
    EXPECT_EQ(v.GetItem(QString::fromUtf8(c.name), QStringLiteral("<none>")), QString::fromUtf8(c.expected)) << c.name;

  const char* absent[] = {"spaced", "; a comment after blanks", ";another", "another", "last without line break", "lead"};
  for (const char* name : absent)
    EXPECT_EQ(v.GetItem(QString::fromUtf8(name), QStringLiteral("<none>")), QStringLiteral("<none>")) << name;
  EXPECT_EQ(v.GetItem(QStringLiteral("nothing")), QString());
  EXPECT_EQ(v.Items.size(), 5);
}

TEST(ProgramVariables, ARepeatedNameEndsTheLoad) {
  const clsResourceVariables v = Loaded("a=1\r\nb=2\r\nA=3\r\nc=4\r\n");
  EXPECT_EQ(v.GetItem(QStringLiteral("a")), QStringLiteral("1"));
  EXPECT_EQ(v.GetItem(QStringLiteral("b")), QStringLiteral("2"));
  EXPECT_EQ(v.GetItem(QStringLiteral("c"), QStringLiteral("<none>")), QStringLiteral("<none>"));
}

TEST(ProgramVariables, SubstitutionCases) {
  const clsResourceVariables v = Loaded(
      "updateurl=https://updates.example.invalid/u.html\r\n"
      "site=https://example.invalid/\r\n"
      "produrl=%site%product\r\n"
      "deep=%produrl%/deeper\r\n"
      "a=A\r\n"
      "c=C\r\n"
      "empty=\r\n"
      "spaced =S\r\n");

  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"no per-cent sign", "no per-cent sign"},
      {"%updateurl%", "https://updates.example.invalid/u.html"},
      {"%UPDATEURL%", "https://updates.example.invalid/u.html"},
      {"go to %produrl% now", "go to https://example.invalid/product now"},  // needs a second pass
      {"%deep%", "https://example.invalid/product/deeper"},                  // and a third
      {"%x% and %y%", "%x% and %y%"},                                        // unknown names stay
      {"50% of 60%", "50% of 60%"},
      {"%a%b%c%", "AbC"},            // signs pair from the left: b is never looked up
      {"%a%%c%", "AC"},
      {"[%empty%]", "[]"},
      {"%spaced%", "%spaced%"},      // the name holds a blank
      {"%spaced %", "S"},
      {"100%", "100%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(v.SubstituteVariables(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(ProgramVariables, BuiltInReferencesIgnoreLetterCaseAndComeFirst) {
  const clsResourceVariables v = Loaded("app.path=not this\r\nhelp=%APP.PATH%help/\r\n");
  const int savedRevision = AppRevision;
  AppRevision = 41;
  const QString version = QString::number(kVersionMajor) + QLatin1Char('.') + QString::number(kVersionMinor);
  EXPECT_EQ(v.SubstituteVariables(QStringLiteral("%App.Path%x")), ProgramFolder + QStringLiteral("x"));
  EXPECT_EQ(v.SubstituteVariables(QStringLiteral("%help%")), ProgramFolder + QStringLiteral("help/"));
  EXPECT_EQ(v.SubstituteVariables(QStringLiteral("%app.major%.%APP.MINOR%.%app.revision%")),
            version + QStringLiteral(".41"));
  AppRevision = savedRevision;
  EXPECT_TRUE(ProgramFolder.endsWith(QLatin1Char('/')));
}

TEST(ProgramVariables, SelfReferringValuesCannotStallTheProgram) {
  const clsResourceVariables v = Loaded("loop=<%loop%>\r\ngrow=%grow%%grow%\r\nping=%pong%\r\npong=%ping%\r\n");
  for (const char* text : {"%loop%", "%grow%", "%ping%"}) {
    const QString out = v.SubstituteVariables(QString::fromUtf8(text));
    EXPECT_LT(out.size(), 10 * 1000 * 1000) << text;
  }
  EXPECT_TRUE(v.SubstituteVariables(QStringLiteral("%loop%")).startsWith(QStringLiteral("<<<")));
}

TEST(ProgramVariables, LongTextsAreSubstitutedInFull) {
  const clsResourceVariables v = Loaded("site=https://example.invalid/\r\n");
  const QString filler(100 * 1000, QLatin1Char('x'));
  EXPECT_EQ(v.SubstituteVariables(filler + QStringLiteral("%site%")), filler + QStringLiteral("https://example.invalid/"));
}

TEST(ProgramVariables, EmptySectionKeepsReferencesButReplacesBuiltIns) {
  clsResourceVariables v;
  v.Load(QString());
  EXPECT_TRUE(v.Items.isEmpty());
  EXPECT_EQ(v.SubstituteVariables(QStringLiteral("%updateurl% in %app.path%")),
            QStringLiteral("%updateurl% in ") + ProgramFolder);
}

TEST(ProgramVariables, SectionOfAnLfFileLoadsEveryBodyLine) {
  const QString path = tltest::WriteFile(tltest::FreshDir() + QStringLiteral("/brivexXX.dat"),
                                         "<other>\nx=1\n</other>\n<Variables>\nfirst=1\nlast=2\n</variables>");
  clsResourceVariables v;
  v.Load(ReadTextFile(path, QStringLiteral("variables"), false));
  EXPECT_EQ(v.GetItem(QStringLiteral("last")), QStringLiteral("2"));
  EXPECT_EQ(v.GetItem(QStringLiteral("x"), QStringLiteral("<none>")), QStringLiteral("<none>"));
}

TEST(ProgramVariables, ShippedDataFileDefinesTheAddressesTheProgramOpens) {
  const QString file = ProgramFolder + ProgramDataFileName(QStringLiteral("EN"));
  ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
  clsResourceVariables v;
  v.Load(ReadTextFile(file, QStringLiteral("variables"), false));
  for (const char* name : {"updateurl", "produrl", "contacturl", "mdacurl"}) {
    const QString address = v.SubstituteVariables(QLatin1Char('%') + QString::fromUtf8(name) + QLatin1Char('%'));
    EXPECT_FALSE(address.contains(QLatin1Char('%'))) << name;
    EXPECT_TRUE(address.startsWith(QStringLiteral("http"))) << name << " " << address.toStdString();
  }
}
