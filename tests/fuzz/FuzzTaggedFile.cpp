// Tagged text files, include expansion and data-link files. The input is a file's bytes; the
// first line names a section to read. Two more files hold the halves of the input, so that
// includes of one another (and of themselves) are met; each expansion must end quickly.

#include "FuzzSupport.h"
#include "../support/UnloadedClock.h"

#include "shared/AppGlobals.h"
#include "shared/TaggedFile.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * 1024) return 0;
  tlfuzz::QuietMessages();
  const QByteArray bytes = tlfuzz::Bytes(data, size);
  static bool once = [] {
    tl::ProgramFolder = tlfuzz::ScratchFolder() + QLatin1Char('/');
    return QDir::setCurrent(tlfuzz::ScratchFolder());
  }();
  (void)once;

  const QString path = tlfuzz::WriteScratch(QStringLiteral("f.txt"), bytes);
  tlfuzz::WriteScratch(QStringLiteral("a"), bytes.left(bytes.size() / 2));
  tlfuzz::WriteScratch(QStringLiteral("b"), bytes.mid(bytes.size() / 2));
  const QString section = QString::fromUtf8(bytes.left(bytes.indexOf('\n'))).trimmed();

  (void)tl::ReadTextFile(path, QString(), false);
  (void)tl::ReadTextFile(path, section, true);
  (void)tl::ReadTextFile(path, section, false);
  (void)tl::ReadConnectionFile(path);

  QString text = QString::fromUtf8(bytes);
  // Timed as if the machine were idle: the fuzz run starts every target at once, often more of
  // them than there are processors.
  tltest::UnloadedClock clock;
  clock.start();
  tl::ExpandIncludes(text);
  if (clock.elapsed() > 2000) tlfuzz::Broken("include expansion took seconds");
  if (text.size() > 16 * 1024 * 1024 + bytes.size()) tlfuzz::Broken("include expansion grew past its bound");
  return 0;
}
