/*
 * Builds a mail message as MIME text, stores it as an .eml file and passes the same mail to an
 * external program. SendAttachmentTo drives the work: it makes sure olApp is set, has BuildMessage
 * produce the whole text, writes that to the temporary folder and then runs olApp. The program
 * receives subject, body, attachment path and recipient as arguments; the .eml path is not among
 * them. The outcome stays in messageFile_ and error_, which each send clears first.
 */
#include "mailmerge/clsOutlook.h"

#include "shared/AppGlobals.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace tl::mm {

namespace {

// A header value on one line: line ends in outside text would start headers of their own.
QString OneLine(const QString& s) {
  QString out = s;
  out.replace(QLatin1Char('\r'), QLatin1Char(' '));
  out.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return out.trimmed();
}

// Printable characters only, 32 to 126, so a tab or control character also counts as not plain. An
// empty text passes.
bool IsAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() > 126 || c.unicode() < 32) return false;
  return true;
}

// RFC 2047 encoded word for a header text that is not plain ASCII.
QByteArray HeaderText(const QString& s) {
  // Line ends must become spaces before the test, since IsAscii rejects them and would force the
  // encoded form.
  const QString line = OneLine(s);
  if (IsAscii(line)) return line.toLatin1();
  return "=?UTF-8?B?" + line.toUtf8().toBase64() + "?=";
}

// Base64 in lines of 76 characters, each ended by CR LF.
QByteArray Base64Lines(const QByteArray& data) {
  const QByteArray b64 = data.toBase64();
  QByteArray out;
  // Room for the text and a CR LF per line: 100 bytes give 136 characters, cut into 76 and 60, and
  // 136 + 2 + 2 = 140 is exactly what is written. Empty data gives no lines.
  out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
  for (qsizetype i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + "\r\n";
  return out;
}

}  // namespace

bool clsOutlook::BuildMessage(const QString& recipient, const QString& subject, const QString& body, const QString& attachment,
                              QByteArray& out, QString& error) {
  QByteArray attached;
  // The attachment is read before anything is written to out, so a failure here leaves the
  // caller's out as it was.
  if (!attachment.isEmpty()) {
    QFile f(attachment);
    if (!f.open(QIODevice::ReadOnly)) {
      error = QStringLiteral("Unable to read the attachment ") + attachment;
      return false;
    }
    attached = f.readAll();
  }
  // The underscore is not in the base64 alphabet, so no encoded body line can match the boundary.
  const QByteArray boundary = "=_tl_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
  QString user = qEnvironmentVariable("USER");
  if (user.isEmpty()) user = QStringLiteral("user");
  out.clear();
  out += "From: " + OneLine(user).toUtf8() + "@localhost\r\n";
  if (!recipient.isEmpty()) out += "To: " + HeaderText(recipient) + "\r\n";
  out += "Subject: " + HeaderText(subject) + "\r\n";
  out += "Date: " + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss t")).toLatin1() +
         "\r\n";
  // A draft: the mail client opens it for sending, it was not sent by anyone yet.
  out += "X-Unsent: 1\r\nMIME-Version: 1.0\r\n";
  out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  out += "This is a multi-part message in MIME format.\r\n";
  out += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  out += Base64Lines(body.toUtf8());
  if (!attachment.isEmpty()) {
    const QString name = QFileInfo(attachment).fileName();
    // The type is judged by the file name alone; the content is not examined.
    const QString type = QMimeDatabase().mimeTypeForFile(attachment, QMimeDatabase::MatchExtension).name();
    QByteArray disposition;
    // A quote or backslash would break the quoted form, so such names take the percent-encoded
    // one, as do non-ASCII names: "é.pdf" becomes "%C3%A9.pdf".
    if (IsAscii(name) && !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\\'))) {
      disposition = "attachment; filename=\"" + name.toLatin1() + "\"";
    } else {
      disposition = "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(name);
    }
    out += "--" + boundary + "\r\nContent-Type: " + (type.isEmpty() ? QByteArray("application/octet-stream") : type.toLatin1()) +
           "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: " + disposition + "\r\n\r\n";
    out += Base64Lines(attached);
  }
  out += "--" + boundary + "--\r\n";
  return true;
}

bool clsOutlook::Start(bool bVisible) {
  (void)bVisible;
  // A direct call discards a program the caller assigned; SendAttachmentTo calls Start only while
  // olApp is empty.
  olApp.clear();
  const QString found = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
  if (found.isEmpty()) return false;
  olApp = found;
  return true;
}

bool clsOutlook::SendAttachmentTo(const QString& recipient, const QString& Subject, const QString& msg,
                                  const QString& Attachment) {
  error_.clear();
  messageFile_.clear();
  if (olApp.isEmpty() && !Start()) {
    error_ = QStringLiteral("No mail client: xdg-email was not found.");
    return false;
  }
  QByteArray message;
  if (!BuildMessage(recipient, Subject, msg, Attachment, message, error_)) return false;
  const QString folder = TempFolder.isEmpty() ? QDir::tempPath() : TempFolder;
  QDir().mkpath(folder);
  const QString file = folder + QStringLiteral("/Message-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz")) + QStringLiteral(".eml");
  QSaveFile out(file);
  // A short write counts as failure, and the file gets its final name only on commit.
  if (!out.open(QIODevice::WriteOnly) || out.write(message) != message.size() || !out.commit()) {
    error_ = QStringLiteral("Unable to write ") + file;
    return false;
  }
  // Set before the hand-over, so the file can still be found when the steps below fail.
  messageFile_ = file;
  // Arguments go as a list without a shell, so spaces and quotes in the body need no escaping.
  QStringList args{QStringLiteral("--utf8"), QStringLiteral("--subject"), OneLine(Subject), QStringLiteral("--body"), msg};
  if (!Attachment.isEmpty()) args << QStringLiteral("--attach") << QFileInfo(Attachment).absoluteFilePath();
  if (!recipient.isEmpty()) args << OneLine(recipient);
  QProcess p;
  p.start(olApp, args);
  if (!p.waitForStarted(10000)) {
    error_ = QStringLiteral("Unable to start ") + olApp;
    return false;
  }
  // The calling thread blocks here for up to a minute; after that the program is killed and given
  // a second to end.
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished(1000);
    error_ = olApp + QStringLiteral(" did not finish");
    return false;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error_ = olApp + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return false;
  }
  return true;
}

}  // namespace tl::mm
