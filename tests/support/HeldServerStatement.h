#pragma once
// A statement held on the MariaDB test server, for the tests of what a Cancel says of a
// statement on a server: a table of the test's own (id, x, y: one row 1, 0, 0) and a lock that a
// connection of the helper's holds, which Statement() -- "UPDATE <table> SET x = x + 1 WHERE
// GET_LOCK('<lock>', 600) = 1" -- waits for until the lock is let go or the server stops it. While
// a CancelOfHeld lives, Cancel is pressed once the statement waits on the server; its KILL may be
// held back, and the statement may be let complete just before the cancel is sent. The message
// sink that notes a message box, which such a KILL waits for, is ShownNotingSink.

#include "shared/Log.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace tl::ado {
class Connection;
}

namespace tltest {

class HeldServerStatement {
 public:
  // connStr: the server's (TL_MARIADB_CONNSTR). base names the table and the lock, which take this
  // process's id. The table is made afresh; ~HeldServerStatement lets the lock go and drops it.
  HeldServerStatement(const QString& connStr, const QString& base);
  ~HeldServerStatement();
  HeldServerStatement(const HeldServerStatement&) = delete;
  HeldServerStatement& operator=(const HeldServerStatement&) = delete;

  // The helper's connection is open (and the table made).
  bool IsOpen() const { return open_; }
  const QString& Table() const { return table_; }
  const QString& Lock() const { return lock_; }
  // The statement that waits for the lock.
  QString Statement() const;
  // What the program says of a cancel this server has not confirmed.
  QString UnconfirmedWords() const;

  // On the helper's connection: a statement that must succeed, and the first value of a query
  // (empty when there is none).
  void Exec(const QString& sql);
  QString Value(const QString& sql);
  // The row as at the start (1, 0, 0), and the lock taken.
  void Hold();
  void Release();
  // "1" while the statement runs on the server, "0" once it does not.
  QString Running();
  // Waits until the statement no longer runs on the server (20 seconds at most).
  void WaitEnded();

 private:
  std::shared_ptr<tl::ado::Connection> holder_;
  bool open_ = false;
  QString table_;
  QString lock_;
  QString port_;
};

// Passes every message box on, noting (for any thread) that one was shown.
class ShownNotingSink : public tl::MessageSink {
 public:
  explicit ShownNotingSink(tl::MessageSink& next) : next_(next) {}
  int Show(const QString& prompt, int buttons, const QString& title) override {
    shown = true;
    return next_.Show(prompt, buttons, title);
  }
  void ShowInDebugger(const QString& text, const QString& caption) override { next_.ShowInDebugger(text, caption); }
  std::atomic<bool> shown{false};

 private:
  tl::MessageSink& next_;
};

// While it lives: Cancel is pressed (press) once the held statement waits on the server, and at
// every poll after, until the program asks the server to stop it (Asked). Finish waits for the
// statement's end on the server and takes the hooks away again (the destructor does, if nobody
// did).
class CancelOfHeld {
 public:
  struct Options {
    std::function<void()> press;
    // The cancel holds its KILL back until this says so (30 seconds at most); empty: sent at once.
    std::function<bool()> killAfter;
    // The statement completes on the server as the program is about to send the cancel.
    bool completeFirst = false;
  };
  CancelOfHeld(HeldServerStatement& held, Options options);
  ~CancelOfHeld();
  CancelOfHeld(const CancelOfHeld&) = delete;
  CancelOfHeld& operator=(const CancelOfHeld&) = delete;

  // Whether the program asked the server to stop the statement.
  bool Asked() const { return asked_; }
  // Returns Asked().
  bool Finish();

 private:
  struct Previous;
  HeldServerStatement& held_;
  Options options_;
  std::atomic<bool> asked_{false};
  std::unique_ptr<Previous> previous_;
};

}  // namespace tltest
