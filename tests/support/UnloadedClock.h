#pragma once
// A clock for the checks that something ends "within a second" (Cancel on every route): the
// milliseconds since start() as this thread would have seen them on an idle machine. The time the
// thread sat ready to run while other programs had the processors (Linux's scheduler statistics,
// /proc/thread-self/schedstat) is left out; every wait of the program itself (a sleep, a lock, the
// disk) still counts. A CI machine running other tests beside it does not fail the check, a
// program that waits does. Where the statistics cannot be read it is the plain wall clock.
#include <QElapsedTimer>
#include <QFile>

namespace tltest {

class UnloadedClock {
 public:
  void start() {
    wall_.start();
    waitedAtStart_ = WaitedNs();
  }
  qint64 elapsed() const {
    const qint64 waited = WaitedNs() - waitedAtStart_;
    return wall_.elapsed() - (waited > 0 ? waited / 1000000 : 0);
  }

 private:
  // Nanoseconds this thread has waited for a processor; 0 when unknown.
  static qint64 WaitedNs() {
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
  }

  QElapsedTimer wall_;
  qint64 waitedAtStart_ = 0;
};

}  // namespace tltest
