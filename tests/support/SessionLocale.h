#pragma once
// A session locale for one test: the C library's locale and Qt's default locale as the program
// has them in a session started with LANG=LC_ALL=<name> (the application object sets every
// category from the environment, the program's main sets LC_NUMERIC back to "C"). With
// numericToo the C library's numbers stay in the session's form as well, as they would in a C
// library or a plug-in that set the locale again: our own machine text must not depend on it.
// The destructor restores what was there before.
#include <QLocale>
#include <QString>

#include <clocale>
#include <string>

#include "shared/MachineNumbers.h"

namespace tltest {

class SessionLocale {
 public:
  explicit SessionLocale(const char* name, bool numericToo = false)
      : savedAll_(Current(LC_ALL)), savedQt_(QLocale()) {
    valid_ = std::setlocale(LC_ALL, (std::string(name) + ".UTF-8").c_str()) != nullptr;
    if (!numericToo) tl::KeepMachineNumbers();
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
  }
  ~SessionLocale() {
    std::setlocale(LC_ALL, savedAll_.c_str());
    QLocale::setDefault(savedQt_);
  }
  SessionLocale(const SessionLocale&) = delete;
  SessionLocale& operator=(const SessionLocale&) = delete;
  // False when the machine has no such locale generated (scripts/install-deps.sh makes them).
  bool valid() const { return valid_; }

 private:
  static std::string Current(int category) {
    const char* now = std::setlocale(category, nullptr);
    return now ? now : "C";
  }
  std::string savedAll_;
  QLocale savedQt_;
  bool valid_ = false;
};

}  // namespace tltest
