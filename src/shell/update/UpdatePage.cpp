/*
 * Turns the stored update page into a scan result and decides which addresses the check may use.
 * ScanUpdatePage splits the text into lines, takes values by their position after a marker, and
 * stops at the first update block or format error. The address tests build on each other:
 * IsAllowedCabinetAddress calls IsSafeUpdateAddress, which calls IsWebAddress. The remaining
 * functions work out request addresses, due dates and the updater's command line. No state is kept
 * between calls.
 */
#include "shell/update/UpdatePage.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <arpa/inet.h>

#include <cstring>
#include <limits>

#include "shared/Paths.h"
#include "shared/TextFile.h"
#include "shared/Variant.h"

namespace tl {

namespace {

const QLatin1String kLatestMarker("<!-- latestversion:");
const QLatin1String kFreeMarker("<!-- autoupdate:");
const QLatin1String kUpdateMarker("<!-- update:");

// Lines end at CR or CR LF; a lone LF stays inside its line (the stored copy has none of its own).
QStringList StoredLines(const QString& text) {
  QStringList lines;
  QString current;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r')) {
      lines.append(current);
      current.clear();
      // Steps over the LF of a CR LF pair so that it counts as one line end. Empty lines are kept,
      // which matters because blocks are read by line position.
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
    } else {
      current.append(c);
    }
  }
  // Text that ends with a line end gets no extra empty line: "a", CR, LF gives one line, not two.
  if (!current.isEmpty()) lines.append(current);
  return lines;
}

// The leading digits of the value as a number, saturated at the 32-bit limit: a size the page
// cannot mean must not wrap round into a plausible one.
int32_t LeadingDigits(const QString& value) {
  // 64 bits leave room for one more digit before the limit test: n is at most 2147483647 here, and
  // ten times that plus 9 still fits. "1200 bytes" gives 1200; a value that starts with a blank or
  // a letter gives 0.
  int64_t n = 0;
  for (const QChar c : value) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    n = n * 10 + (c.unicode() - '0');
    if (n > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(n);
}

// Works on a copy of the scan so far, so a latest version read before the error is still in the
// result.
UpdatePageScan Unreadable(UpdatePageScan scan, const QString& problem) {
  scan.result = UpdatePageScan::Result::Unreadable;
  scan.problem = problem;
  return scan;
}

// Whether host, as QUrl gives it (every IPv4 form already in dotted decimal, an IPv6 address
// without its brackets, perhaps with a "%zone"), is a loopback address: 127.0.0.0/8, ::1, or
// 127.0.0.0/8 mapped into IPv6 (::ffff:127.0.0.1). A name never is; "localhost" is the caller's.
bool IsLoopbackHost(const QString& host) {
  // inet_pton accepts no zone, so "fe80::1%eth0" is cut to "fe80::1" first.
  const QByteArray address = host.section(QLatin1Char('%'), 0, 0).toLatin1();
  in_addr v4{};
  if (inet_pton(AF_INET, address.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.constData(), &v6) != 1) return false;
  static constexpr unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  static constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(v6.s6_addr, kLoopback, sizeof kLoopback) == 0) return true;
  // Byte 12 follows the twelve prefix bytes and is the first octet of the mapped IPv4 address.
  return std::memcmp(v6.s6_addr, kMappedPrefix, sizeof kMappedPrefix) == 0 && v6.s6_addr[12] == 127;
}

}  // namespace

// "a=b=c" gives "b" and "a=" gives an empty value, which still counts as found. Without "=" the
// value is left as it was. Blanks are not trimmed.
bool UpdatePageValue(const QString& line, QString& value) {
  const qsizetype first = line.indexOf(QLatin1Char('='));
  if (first < 0) return false;
  const qsizetype next = line.indexOf(QLatin1Char('='), first + 1);
  value = next < 0 ? line.mid(first + 1) : line.mid(first + 1, next - first - 1);
  return true;
}

UpdatePageScan ScanUpdatePage(const QString& storedText) {
  UpdatePageScan scan;
  const QStringList lines = StoredLines(storedText);
  if (lines.isEmpty()) return Unreadable(scan, QStringLiteral("the page is empty"));

  bool skipLatest = false;  // the line after a latest-version value is examined for blocks only
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines.at(i);
    if (!skipLatest && line.contains(kLatestMarker, Qt::CaseInsensitive)) {
      if (i + 1 >= lines.size()) return Unreadable(scan, QStringLiteral("the latest version is missing"));
      if (!UpdatePageValue(lines.at(i + 1), scan.sLatestVersion))
        return Unreadable(scan, QStringLiteral("the latest-version line has no value"));
      scan.bHasLatest = true;
      ++i;
      skipLatest = true;
      continue;
    }
    skipLatest = false;
    // The two markers cannot be confused: "<!-- autoupdate:" does not contain "<!-- update:",
    // because the blank must come right before "update". If a line holds both, the free one wins.
    const bool free = line.contains(kFreeMarker, Qt::CaseInsensitive);
    if (!free && !line.contains(kUpdateMarker, Qt::CaseInsensitive)) continue;

    // The last line needed is i + 3: on a page of 10 lines, a marker at index 6 is complete and
    // one at index 7 is not.
    if (i + 3 >= lines.size()) return Unreadable(scan, QStringLiteral("the update block is incomplete"));
    // Read into locals first, so a block that fails leaves the offer fields at their defaults.
    QString version, url, size;
    if (!UpdatePageValue(lines.at(i + 1), version) || !UpdatePageValue(lines.at(i + 2), url) ||
        !UpdatePageValue(lines.at(i + 3), size))
      return Unreadable(scan, QStringLiteral("a line of the update block has no value"));
    // The address is fetched or handed to the desktop: only a web address is acceptable, never a
    // local file or a program.
    if (!IsWebAddress(url)) return Unreadable(scan, QStringLiteral("the update address is not a web address"));
    scan.bFree = free;
    scan.sVersion = version;
    scan.sUrl = url;
    scan.nSize = LeadingDigits(size);
    scan.result = UpdatePageScan::Result::Offer;
    return scan;
  }
  scan.result = UpdatePageScan::Result::NoOffer;
  return scan;
}

UpdatePageScan ScanUpdatePageFile(const QString& path) {
  QString text;
  if (!ReadTextFile(path, text)) return Unreadable(UpdatePageScan{}, QStringLiteral("the page file cannot be read"));
  return ScanUpdatePage(text);
}

// Each LF is converted without looking at the byte before it, so the result does not depend on
// where the transfer splits the data into chunks.
QByteArray UpdatePageTextMode(const QByteArray& chunk) {
  QByteArray out;
  out.reserve(chunk.size() + chunk.size() / 16 + 2);
  for (const char c : chunk) {
    if (c == '\n') out.append('\r');
    out.append(c);
  }
  return out;
}

bool IsWebAddress(const QString& address) {
  // Strict mode makes a malformed address invalid, where QUrl's default mode would try to repair
  // it.
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool IsSafeUpdateAddress(const QString& address) {
  if (!IsWebAddress(address)) return false;
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) return true;
  const QString host = url.host();
  return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || IsLoopbackHost(host);
}

bool IsAllowedCabinetAddress(const QString& cabinetAddress, const QString& pageAddress, QString* why) {
  // Gives every refusal the same form: the reason is stored if the caller wants it, and the result
  // is false. On success why is not written.
  auto refuse = [why](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  if (!IsSafeUpdateAddress(cabinetAddress))
    return refuse(QStringLiteral("the cabinet address is neither https nor on this machine: ") + cabinetAddress);
  const QUrl page(pageAddress.trimmed());
  const QString host = QUrl(cabinetAddress.trimmed()).host();
  // Compares host names alone; port and path may differ from the page's.
  if (host.compare(page.host(), Qt::CaseInsensitive) == 0) return true;
  const QString fragment = page.fragment(QUrl::FullyDecoded);
  static const QLatin1String kAllow("cabinethosts=");
  if (fragment.startsWith(kAllow, Qt::CaseInsensitive)) {
    // Each entry must equal the whole host name: "b.example.com" does not admit "x.b.example.com".
    // Blanks around entries and empty entries are ignored.
    for (const QString& allowed : fragment.mid(kAllow.size()).split(QLatin1Char(','), Qt::SkipEmptyParts))
      if (allowed.trimmed().compare(host, Qt::CaseInsensitive) == 0) return true;
  }
  return refuse(QStringLiteral("the cabinet is on another host (%1) than the update page (%2)").arg(host, page.host()));
}

QString UpdateRequestAddress(const QString& address, int randomNumber) {
  // Below 1 covers both not found (-1) and a match at the very start (0). "x.cgi?a=1" with 42
  // becomes "x.cgi?a=1&z=42".
  if (address.indexOf(QLatin1String(".cgi?"), 0, Qt::CaseInsensitive) < 1) return address;
  return address + QStringLiteral("&z=") + QString::number(randomNumber);
}

int32_t TodayDayNumber() {
  const QDate today = QDate::currentDate();
  return static_cast<int32_t>(OleDateFromParts(today.year(), today.month(), today.day()));
}

bool AutoUpdateDue(double days, int32_t last, int32_t today) {
  // With days 7 and last 45000, day 45006 is not due and 45007 is. The subtraction is done in 64
  // bits so that an extreme stored day cannot overflow.
  return days > 0 && static_cast<double>(static_cast<int64_t>(today) - last) >= days;
}

QString UpdateCabinetPath(const QString& programFolder, const QString& lPrefix) {
  return JoinPath(programFolder, QStringLiteral("update") + lPrefix + QStringLiteral(".cab"));
}

QString UpdaterProgramBeside(const QString& executable) {
  const QString folder = QFileInfo(executable).absolutePath();
  const QString beside = folder + QStringLiteral("/update");
  if (QFileInfo::exists(beside)) return beside;
  // For "/opt/tl/bin/tl" the first choice is "/opt/tl/bin/update" and this one is
  // "/opt/tl/update/update". If neither exists, the first is returned, so the result is a path in
  // either case.
  const QString buildTree = QDir::cleanPath(folder + QStringLiteral("/../update/update"));
  if (QFileInfo::exists(buildTree)) return buildTree;
  return beside;
}

UpdaterCommand MakeUpdaterCommand(const QString& programFolder, const QString& lPrefix, const QString& executable) {
  UpdaterCommand command;
  command.program = UpdaterProgramBeside(executable);
  // The order of the fields is fixed. Folder "/opt/tl/", prefix "en" and program "/opt/tl/bin/tl"
  // give "/opt/tl/updateen.cab,/opt/tl/bin/tl,/opt/tl/".
  command.argument = UpdateCabinetPath(programFolder, lPrefix) + QLatin1Char(',') + executable + QLatin1Char(',') +
                     programFolder;
  return command;
}

}  // namespace tl
