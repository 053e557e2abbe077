// Mail handed to the mail client: the .eml file read back by python's email module (headers,
// body, attachment bytes), and SendAttachmentTo true only when the hand-over program succeeded.
#include "MailMergeTestSupport.h"

#include "mailmerge/clsOutlook.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Takes the .eml path and the path of the original attachment. It prints To, Bcc, Subject and the
// trimmed body, then for each attachment its name, size and whether its bytes equal the original,
// and last the number of attachments. A header that is absent prints as None for Bcc.
const char kReadEml[] = R"PY(
import sys, email
from email import policy
m = email.message_from_bytes(open(sys.argv[1], 'rb').read(), policy=policy.default)
print(m['To'] or '')
print(m['Bcc'])
print(m['Subject'])
print(m.get_body(('plain',)).get_content().strip())
atts = list(m.iter_attachments())
for a in atts:
    data = a.get_payload(decode=True)
    print(a.get_filename(), len(data), data == open(sys.argv[2], 'rb').read())
print(len(atts))
)PY";

QString Script(const QString& dir, const QString& name, int exitCode) {
  const QString path = dir + QLatin1Char('/') + name;
  tltest::WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit " + QByteArray::number(exitCode) + "\n");
  // The owner's execute bit is needed for the script to be started as a program.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

}  // namespace

TEST(Outlook, TheMessageFileCarriesHeadersBodyAndAttachmentBytes) {
  const QString dir = tltest::FreshDir(QStringLiteral("mail"));
  QByteArray bytes;
  // 7 and 256 share no factor, so the pattern runs through all 256 byte values, NUL, CR and LF
  // among them. Any text conversion on the way would change the bytes.
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7 % 256);
  const QString attachment = tltest::WriteFile(dir + QStringLiteral("/Merged Letters é.odt"), bytes);
  tl::mm::clsOutlook ol;
  ol.olApp = Script(dir, QStringLiteral("handover"), 0);
  // The recipient holds a line break followed by a second header line. Only the part before the
  // break may come back as To, and Bcc must read None.
  ASSERT_TRUE(ol.SendAttachmentTo(QStringLiteral("audit@example.com\r\nBcc: evil@example.com"), QStringLiteral("Letters – März"),
                                  QStringLiteral("Please find the letters attached.\nRegards"), attachment))
      << ol.ErrorText().toStdString();
  bool ok = false;
  const QString py = tltest::RunPython(QString::fromUtf8(kReadEml), {ol.MessageFile(), attachment}, &ok);
  ASSERT_TRUE(ok) << py.toStdString();
  EXPECT_EQ(py, QStringLiteral("audit@example.com\nNone\nLetters – März\nPlease find the letters attached.\nRegards\n"
                               "Merged Letters é.odt 5000 True\n1\n"));
  // The script's "$0" is the path it was started by, here olApp, so the arguments lie beside it.
  const QString args = QString::fromUtf8(tltest::ReadFile(ol.olApp + QStringLiteral(".args")));
  EXPECT_TRUE(args.contains(QStringLiteral("--attach\n") + attachment + QLatin1Char('\n'))) << args.toStdString();
  EXPECT_TRUE(args.contains(QStringLiteral("--subject\nLetters – März\n"))) << args.toStdString();
}

TEST(Outlook, TrueOnlyWhenTheMessageReachedTheMailClient) {
  const QString dir = tltest::FreshDir(QStringLiteral("mail"));
  struct Case {
    const char* name;
    QString program;
    QString attachment;
    bool sent;
  };
  const QString present = tltest::WriteFile(dir + QStringLiteral("/a.txt"), "x");
  // An attachment path that leads to no file fails even though its program would exit with 0,
  // while an empty path means a mail without attachment and succeeds.
  const std::vector<Case> cases{
      {"hand-over succeeds", Script(dir, QStringLiteral("ok"), 0), present, true},
      {"hand-over fails", Script(dir, QStringLiteral("fails"), 3), present, false},
      {"no such program", dir + QStringLiteral("/missing"), present, false},
      {"attachment missing", Script(dir, QStringLiteral("ok2"), 0), dir + QStringLiteral("/none.txt"), false},
      {"no attachment at all", Script(dir, QStringLiteral("ok3"), 0), QString(), true},
  };
  for (const Case& c : cases) {
    // A new object for each case, so an error text can't carry over from the case before.
    tl::mm::clsOutlook ol;
    ol.olApp = c.program;
    EXPECT_EQ(ol.SendAttachmentTo(QStringLiteral("a@b.c"), QStringLiteral("s"), QStringLiteral("m"), c.attachment), c.sent) << c.name;
    if (!c.sent) {
      EXPECT_FALSE(ol.ErrorText().isEmpty()) << c.name;
    }
  }
}
