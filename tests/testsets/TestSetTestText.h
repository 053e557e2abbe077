#pragma once
// Test-set texts for the tests: lines joined with CR LF, as the texts are stored.

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace tstest {

// The lines joined with CR LF, with a CR LF after the last.
inline QString Text(std::initializer_list<const char*> lines) {
  QString s;
  for (const char* l : lines) s += QString::fromUtf8(l) + QStringLiteral("\r\n");
  return s;
}

// Every logical line of a reader, in order (the result given with -1 left out).
template <class Reader>
QStringList ReadAll(const QString& txt, Reader read) {
  QStringList lines;
  int p = 1;
  for (int guard = 0; guard < 100000; ++guard) {
    const QString line = read(p, txt);
    if (p == -1) break;
    lines << line;
  }
  return lines;
}

}  // namespace tstest
