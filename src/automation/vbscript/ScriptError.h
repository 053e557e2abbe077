#pragma once
// What a script error carries: number and description (as the script's Err object has them), the
// source line's text, and the line and column (1-based) where it happened.

#include <QString>

#include <stdexcept>

namespace tl::vbs {

struct ScriptErrorInfo {
  int number = 0;
  QString description;
  QString source;  // "Microsoft VBScript runtime error", "... compilation error", or what Err.Raise gave
  QString text;    // the source line the error happened on
  int line = 0;
  int column = 0;
};

// Thrown by the tokenizer and parser for a text that does not compile, and by the engine's
// entry points that report through exceptions.
class ScriptError : public std::runtime_error {
 public:
  explicit ScriptError(ScriptErrorInfo info)
      : std::runtime_error(info.description.toStdString()), info_(std::move(info)) {}
  const ScriptErrorInfo& Info() const { return info_; }

 private:
  ScriptErrorInfo info_;
};

inline const QString kCompileErrorSource = QStringLiteral("Microsoft VBScript compilation error");
inline const QString kRuntimeErrorSource = QStringLiteral("Microsoft VBScript runtime error");

}  // namespace tl::vbs
