#pragma once
// The editing aids of the two text editors (the test-set editor and the text editor), in one place:
// the Ctrl keys that wrap the selection in HTML tags or insert them, Tab / Shift+Tab indenting the
// selected lines, the word under the caret (double-click, F2), word wrap at 60 columns (Ctrl+W),
// Find (Ctrl+F, F3) with "~" alternatives and a "/" (or "\") replacement (F6, or "*" for all at
// once), and in the test-set editor the SQL block template (Ctrl+T), Run (F5) and the marking of
// the required names as "$name$" placeholders (F10).
//
// The edit box holds its text with "\n" line breaks; the routines below work on that form (the
// editors store CR LF). Replacements never cut into words: "tl." is not found inside "Html.",
// "abc" not inside "abcd".

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace tl {

enum class EditorKind { TestSet, Text };

// ---- The text routines (no widgets) ----

// Every line of text one tab further in; a final line break gets no tab after it.
QString IndentLines(const QString& text);
// Every line loses one leading blank or tab, where it has one.
QString OutdentLines(const QString& text);
// "<li>" before the text and after every line break that is not its last character.
QString ListItemsHtml(const QString& text);
// Line breaks in place of the first blank or tab at or past column mar of each line; a longer word
// stays whole and existing line breaks stay.
QString WordWrap(const QString& txt, int mar);
// Every occurrence of from (exact letter case) that does not cut into a word: where from begins
// with a letter, digit or "_" the character before must not be one, likewise after its end.
QString ReplaceWholeWords(const QString& text, const QString& from, const QString& to);
// Ctrl+R: the test-set editor turns "tl." prefixes into "sv.", the text editor "sv." into "tl.".
QString ConvertPrefixes(const QString& text, EditorKind kind);
// Ctrl+T: the six-line SQL block ("<svSQL>" for an empty recordset name, else "<svRS name>").
QString SqlBlockTemplate(const QString& recordset);
// F10: every whole-word occurrence of a required name (any letter case) becomes "$Name$" in the
// name's own letter case. Longer names go first; nothing already between "$" signs is touched, so a
// second run changes nothing. Left alone: the description, requirements and parameters blocks, and
// a name that is only part of a bracketed name or quoted text ([Large Invoices], "Large Invoices").
QString MarkRequiredNames(const QString& text, const QStringList& names);

struct FindAnswer {
  QString search;
  QString replacement;
};
// The answer of the Find box: "old/new" or "old\new" (the separator after the first character),
// else the whole answer is searched.
FindAnswer SplitFindAnswer(const QString& answer);

// ---- The aids on an edit box ----

class EditingAids : public QObject {
  Q_OBJECT

 public:
  struct FindTexts {
    QString SearchText;
    QString ReplacementText;
  };

  // Watches txt's keys and double-clicks. The test-set editors share one pair of find texts for the
  // program run (a new editor finds the last search); each text editor has its own.
  EditingAids(QPlainTextEdit* txt, EditorKind kind);

  // An input box: nullopt when cancelled. Defaults to a QInputDialog owned by the edit box's window.
  std::function<std::optional<QString>(const QString& prompt, const QString& title, const QString& preset)> askText;
  // Nothing found, nothing to do. Defaults to the system beep.
  std::function<void()> beep;
  // F5 (test-set editor).
  std::function<void()> run;
  // The names F10 marks (test-set editor).
  std::function<QStringList()> requiredNames;

  FindTexts& Find() { return *find_; }
  void ShowFindDialog();
  void doFindFirst();
  void doFindNext();
  // Selects the first match at or after srchStrt (1-based) of the first "~" alternative that
  // occurs there, ignoring letter case; while a replacement waits, whole words only.
  bool FindText(const QString& srchText, int srchStrt);
  // Selects the word around caretPos (1-based: the character after the caret); in the test-set
  // editor with the "$" signs of a placeholder. A word of one character selects nothing new.
  void SelectWordAtCaret(int caretPos);
  // Marks the required names in the selection, or in the whole text when nothing is selected.
  void MarkRequiredNames();
  void Beep();
  // hint: the grey text of the empty answer box (the default input box only).
  std::optional<QString> Ask(const QString& prompt, const QString& title, const QString& preset, const QString& hint = QString());

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The Ctrl code of the key press (1 for Ctrl+A ... 26, 9 Tab, 13 Enter), 0 for other keys.
  bool HandleCode(int code, bool shift);
  bool HandleFunctionKey(int key, bool ctrl);
  int SelStart() const;
  int SelLength() const;
  QString SelText() const;
  void ReplaceSelection(const QString& text, bool selectIt = false);
  void Select(int start, int length);

  QPlainTextEdit* txt_;
  EditorKind kind_;
  FindTexts own_;
  FindTexts* find_;
};

}  // namespace tl
