#pragma once
// What the fuzz targets share: the input as text, a scratch folder of their own, and messages
// kept away from any window.

#include "shared/Log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace tlfuzz {

inline QByteArray Bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString Text(const uint8_t* data, size_t size) { return QString::fromUtf8(Bytes(data, size)); }

// A folder for this process, made once and emptied by each caller as it needs.
inline QString ScratchFolder() {
  static const QString folder = [] {
    const QString path = QDir::tempPath() + QStringLiteral("/tallomir-fuzz-%1").arg(::getpid());
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
  }();
  return folder;
}

inline QString WriteScratch(const QString& name, const QByteArray& bytes) {
  const QString path = ScratchFolder() + QLatin1Char('/') + name;
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
  return path;
}

// Messages are recorded and forgotten: a fuzz run must never open a window.
inline void QuietMessages() {
  static tl::RecordingMessageSink sink;
  tl::SetMessageSink(&sink);
  sink.calls.clear();
}

// A broken promise of the code under test: libFuzzer keeps the input as a crash.
[[noreturn]] inline void Broken(const char* what) {
  fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace tlfuzz
