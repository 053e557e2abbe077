#pragma once
// Helpers of the updater tests: cabinets made by the gcab program, names patched into them
// (gcab itself refuses hostile names), trees hashed by python, and a view that records.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

#include "support/TestEnv.h"
#include "updater/UpdateScript.h"

namespace updtest {

// Runs a program to its end; its standard output, or "" when it failed.
inline QByteArray RunTool(const QString& program, const QStringList& args, const QString& folder = {}) {
  QProcess p;
  if (!folder.isEmpty()) p.setWorkingDirectory(folder);
  p.start(program, args);
  if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

// A cabinet made by gcab holding files (name with "/" for folders -> content), in that order.
inline QString MakeCab(const std::vector<std::pair<QString, QByteArray>>& files, const QString& cabName = "u.cab") {
  const QString dir = tltest::FreshDir(QStringLiteral("cabsrc"));
  const QString cab = tltest::FreshDir(QStringLiteral("cab")) + QLatin1Char('/') + cabName;
  QStringList args{QStringLiteral("-c"), cab};
  for (const auto& [name, content] : files) {
    tltest::WriteFile(dir + QLatin1Char('/') + name, content);
    args << name;
  }
  RunTool(QStringLiteral("gcab"), args, dir);
  return cab;
}

// Replaces the first occurrence of from (a name stored in the cabinet) with to, of the same
// length: the file headers carry no checksum.
inline bool PatchCab(const QString& cab, const QByteArray& from, const QByteArray& to) {
  QFile f(cab);
  if (from.size() != to.size() || !f.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = f.readAll();
  const qsizetype at = bytes.indexOf(from);
  if (at < 0) return false;
  bytes.replace(at, from.size(), to);
  f.seek(0);
  return f.write(bytes) == bytes.size();
}

// Every file, folder and link below root with its kind, permissions and SHA-256, by python.
inline QByteArray TreeHash(const QString& root) {
  static const char* script = R"PY(
import hashlib, os, stat, sys
root = sys.argv[1]
out = []
for d, dirs, files in os.walk(root):
    for n in sorted(dirs + files):
        p = os.path.join(d, n)
        st = os.lstat(p)
        rel = os.path.relpath(p, root)
        if stat.S_ISLNK(st.st_mode):
            out.append("L %s -> %s" % (rel, os.readlink(p)))
        elif stat.S_ISDIR(st.st_mode):
            out.append("D %s %o" % (rel, stat.S_IMODE(st.st_mode)))
        else:
            with open(p, "rb") as f:
                out.append("F %s %o %s" % (rel, stat.S_IMODE(st.st_mode), hashlib.sha256(f.read()).hexdigest()))
print("\n".join(sorted(out)))
)PY";
  // The system's interpreter when there is one: a version manager's shim costs a second a call.
  static const QString python = [] {
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return system.isEmpty() ? QStringLiteral("python3") : system;
  }();
  return RunTool(python, {QStringLiteral("-c"), QString::fromLatin1(script), root});
}

// The names cabextract lists in the cabinet, with "/" between folders.
inline QStringList CabextractNames(const QString& cab) {
  const QByteArray out = RunTool(QStringLiteral("cabextract"), {QStringLiteral("-l"), cab});
  QStringList names;
  for (const QByteArray& line : out.split('\n')) {
    const QList<QByteArray> cols = line.split('|');
    if (cols.size() == 3 && !cols[0].contains("File size")) names << QString::fromUtf8(cols[2].trimmed());
  }
  return names;
}

struct RecordingView : tl::updater::UpdateView {
  QStringList statuses, explanations, messages;
  void SetStatus(const QString& text) override { statuses << text; }
  void SetExplanation(const QString& text) override { explanations << text; }
  void ShowMessage(const QString& text) override { messages << text; }
};

}  // namespace updtest
