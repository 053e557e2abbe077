/*
 * Keeps one macro recorder, one hook set and one unfinished script line for the whole program,
 * each in a function-local static built on first use. Recording a line joins it to the unfinished
 * text and passes both on.
 */
#include "workspace/database/WorkspaceServices.h"

#include <utility>

#include "shared/ScriptText.h"

namespace tl {

QString ChosenDataSource;
bool bMacroRecording = false;

namespace {

ScriptLineRecorder& Recorder() {
  static ScriptLineRecorder recorder;
  return recorder;
}

WorkspaceHooks& Installed() {
  static WorkspaceHooks hooks;
  return hooks;
}

QString& OpenLine() {
  static QString line;
  return line;
}

}  // namespace

void RecordScriptLine(const QString& text) {
  const QString line = OpenLine() + text;
  // Cleared before the recorder runs, and also when none is installed, so old text never leaks
  // into a later line.
  OpenLine().clear();
  if (Recorder()) Recorder()(line);
}

void RecordScriptText(const QString& text) { OpenLine() += text; }

void DiscardScriptText() { OpenLine().clear(); }

ScriptLineRecorder SetScriptLineRecorder(ScriptLineRecorder recorder) {
  return std::exchange(Recorder(), std::move(recorder));
}

QStringList FailableScriptLines(const QString& call, const QString& failMessage) {
  return {QStringLiteral("If Not ") + call + QStringLiteral(" Then"),
          QStringLiteral("\tsvMsgBox ") + ScriptStringLiteral(failMessage), QStringLiteral("\tEndScript"),
          QStringLiteral("End If")};
}

void RecordScriptLines(const QStringList& lines) {
  if (!bMacroRecording) return;
  for (const QString& line : lines) RecordScriptLine(line);
}

// This is a live reference: a later SetWorkspaceHooks changes what its holders see.
WorkspaceHooks& GetWorkspaceHooks() { return Installed(); }

WorkspaceHooks SetWorkspaceHooks(WorkspaceHooks hooks) { return std::exchange(Installed(), std::move(hooks)); }

}  // namespace tl
