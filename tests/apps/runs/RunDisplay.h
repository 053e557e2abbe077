#pragma once
// A display of its own for a run of the program through the window system (Xvfb, with openbox as
// a person's desktop has a window manager), and what a person's keyboard and mouse do there:
// keys pressed and clicks made on a window only while it is there to take them
// (press_on_window.py), a window's close box (close_window.py), each script started by
// StartWindowScript.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <functional>
#include <iostream>

#include "support/TestEnv.h"

namespace runs {

// A display of its own (Xvfb) for a run through the window system.
class XServer {
 public:
  ~XServer() { Stop(); }
  bool Start() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return false;
    server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(30000)) return false;
    QByteArray number;
    QElapsedTimer t;
    t.start();
    while (!number.contains('\n') && t.elapsed() < 30000) {
      server_.waitForReadyRead(1000);
      number += server_.readAllStandardOutput();
    }
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return number.contains('\n');
  }
  void Use(QProcessEnvironment& env) const {
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  }
  // openbox manages the display's windows from now on (activation, stacking, its keys: Alt+F4 asks
  // the active window to close), as on a person's desktop; false when it is not installed or did
  // not start. It ends with the server.
  bool StartWindowManager(const QString& work) {
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) return false;
    const QString up = work + QStringLiteral("/openbox-up");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("HOME"), work);
    wm_.setProcessEnvironment(env);
    wm_.setProcessChannelMode(QProcess::MergedChannels);
    wm_.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + up});
    if (!wm_.waitForStarted(30000)) return false;
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(up)) {
      if (t.elapsed() > 30000 || wm_.waitForFinished(100)) return false;
    }
    return true;
  }
  // Starts one of the window scripts of this folder (press_on_window.py, close_window.py,
  // cover_window.py) on this display, with arguments. A test starts them by the hundred: the
  // distribution's interpreter runs them isolated from the environment (-E) and without the site
  // packages (-S), whose search and loading cost a start more than the script's own work; the
  // scripts load the X libraries through ctypes alone.
  void StartWindowScript(QProcess& script, const char* name, const QStringList& arguments) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    script.setProcessEnvironment(env);
    const QString path = tltest::SourcePath(QStringLiteral("tests/apps/runs/") + QLatin1String(name));
    script.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-E"), QStringLiteral("-S"), path} + arguments);
  }
  // xdotool on this display: what a person's keyboard and mouse do there. Its exit status, -1
  // when it did not run; out gets what it printed.
  int Xdo(const QStringList& arguments, QString* out = nullptr) const {
    QProcess xdo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    xdo.setProcessEnvironment(env);
    xdo.start(QStringLiteral("xdotool"), arguments);
    if (!xdo.waitForFinished(30000)) return -1;
    if (out) *out = QString::fromUtf8(xdo.readAllStandardOutput()).trimmed();
    return xdo.exitStatus() == QProcess::NormalExit ? xdo.exitCode() : -1;
  }
  // The id of process pid's first mapped window whose title holds text; empty when none is.
  QString VisibleWindow(qint64 pid, const QString& text) const {
    QString ids;
    if (Xdo({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), text}, &ids) != 0) return {};
    return ids.section(QLatin1Char('\n'), 0, 0);
  }
  // Presses keys ("alt+F4"; several, separated by blanks, one after the other: "shift+a b") on
  // window id as a person does who has brought it to the front: the window is activated, and the
  // keys go to the display only while it has the focus, as the server (its input focus) and the
  // window manager (its active window) both say, checked at the press with the display held
  // (press_on_window.py). The window manager names the active window only once it has read the
  // server's FocusIn: a window mapped and given the focus just before (a command's status window
  // over its dialog) has the server's focus while the dialog is still named, and a key the window
  // manager binds (Alt+F4) would close that window. Such a window is waited out: the window is
  // activated again and the press tried again. With mappedToo (a window's id), the keys go only
  // while that window is mapped as well: a window the program asked to show whose map the window
  // manager has not yet made (its map request queued) would take the focus and such a key after
  // the check. False when it never had the focus within a minute.
  bool PressOn(const QString& id, const QString& keys, const QString& mappedToo = {}) const {
    QElapsedTimer t;
    t.start();
    do {
      if (Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}) == 0) {
        QProcess press;
        press.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{id, keys};
        if (!mappedToo.isEmpty()) arguments << QStringLiteral("--mapped") << mappedToo;
        StartWindowScript(press, "press_on_window.py", arguments);
        if (!press.waitForFinished(30000)) return false;
        if (press.exitStatus() == QProcess::NormalExit && press.exitCode() == 0) return true;
        std::cerr << "not pressed on " << id.toStdString() << ": " << press.readAll().toStdString() << "\n";
        if (press.exitStatus() != QProcess::NormalExit || press.exitCode() != 3) return false;
      }
      QThread::msleep(100);
    } while (t.elapsed() < 60000);
    return false;
  }
  // Clicks the first mouse button at x, y of window id (its own pixels) as a person's mouse does,
  // only while the window is there to take the click and nothing covers that point (checked with
  // the display held, press_on_window.py): 0 when clicked, 3 when the window was not there to take
  // it (nothing clicked), else an error.
  int Click(const QString& id, int x, int y) const {
    QProcess press;
    press.setProcessChannelMode(QProcess::MergedChannels);
    StartWindowScript(press, "press_on_window.py", {id, QStringLiteral("click"), QString::number(x), QString::number(y)});
    if (!press.waitForFinished(30000)) return -1;
    return press.exitStatus() == QProcess::NormalExit ? press.exitCode() : -1;
  }
  // The titles of the mapped windows of process pid, or a close request (WM_DELETE_WINDOW, what
  // a window's close box sends) to those whose title holds text; false when none does.
  QStringList Windows(qint64 pid) const {
    QString out;
    RunCloser(pid, QStringLiteral("--list"), &out);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  bool Close(qint64 pid, const QString& text, QStringList* asked = nullptr) const {
    QString out;
    const bool any = RunCloser(pid, text, &out) == 0;
    if (asked) *asked = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return any;
  }
  // Puts a window of another client over window id and takes it away (cover_window.py): true when
  // the window has drawn itself again within ms; said gets what the script printed.
  bool CoverAndWatch(const QString& id, int ms, QString* said = nullptr) const {
    QProcess cover;
    cover.setProcessChannelMode(QProcess::MergedChannels);
    StartWindowScript(cover, "cover_window.py", {id, QString::number(ms)});
    const bool ended = cover.waitForFinished(ms + 60000);
    if (said) *said = QString::fromUtf8(cover.readAll()).trimmed();
    return ended && cover.exitStatus() == QProcess::NormalExit && cover.exitCode() == 0;
  }
  // "<window id> <title>" of each mapped window of process pid.
  QStringList WindowIds(qint64 pid) const {
    QString out;
    RunCloser(pid, QStringLiteral("--ids"), &out);
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  void Stop() {
    if (wm_.state() != QProcess::NotRunning) {
      wm_.terminate();
      if (!wm_.waitForFinished(5000)) wm_.kill();
      wm_.waitForFinished(5000);
    }
    if (server_.state() == QProcess::NotRunning) return;
    server_.kill();
    server_.waitForFinished(10000);
  }

 private:
  int RunCloser(qint64 pid, const QString& argument, QString* out) const {
    QProcess closer;
    StartWindowScript(closer, "close_window.py", {QString::number(pid), argument});
    if (!closer.waitForFinished(30000)) return -1;
    if (out) *out = QString::fromUtf8(closer.readAllStandardOutput());
    return closer.exitStatus() == QProcess::NormalExit ? closer.exitCode() : -1;
  }
  QProcess server_;
  QProcess wm_;
  QString display_;
};

// Presses the close box of the window whose title holds title (the main window) of the program
// shows on server's display; false when no such window came within a minute. The main window's
// native window is made anew when its first web page needs a GPU surface, seconds after it is
// first shown on a slow machine: while it is replaced no window of the main window's is mapped,
// and a close request sent to the window going away is lost with it. The close box is pressed on
// the window there is, and once more on the new one if the window it went to was replaced before
// the program ended (a person whose click was lost clicks again), watched for watchMs at most.
// pressed is called at each press.
inline bool PressTheCloseBox(const XServer& server, QProcess& program, const QString& title, const std::function<void()>& pressed,
                             int watchMs = 60000) {
  const qint64 pid = program.processId();
  QStringList asked;
  QElapsedTimer waiting;
  waiting.start();
  while (!server.Close(pid, title, &asked)) {
    if (waiting.elapsed() > 60000 || program.state() == QProcess::NotRunning) return false;
    QThread::msleep(100);
  }
  pressed();
  QElapsedTimer watching;
  watching.start();
  for (int again = 0; again < 3 && watching.elapsed() < watchMs && !program.waitForFinished(250);) {
    const QStringList main = server.WindowIds(pid).filter(title);
    const bool replaced = !main.isEmpty() && std::none_of(main.begin(), main.end(), [&asked](const QString& w) {
      return asked.contains(w.section(QLatin1Char(' '), 0, 0));
    });
    if (!replaced) continue;
    std::cerr << "the main window was replaced after the close request; asked again\n";
    if (!server.Close(pid, title, &asked)) return false;
    pressed();
    ++again;
  }
  return true;
}

}  // namespace runs
