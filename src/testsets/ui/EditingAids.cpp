#include "testsets/ui/EditingAids.h"

#include "data/access/ListSplit.h"
#include "shared/AppGlobals.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextCursor>

#include <algorithm>
#include <vector>

namespace tl {

namespace {

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The word of SelectWordAtCaret: letters, digits, "_" and "-".
bool IsWordChar(QChar c) {
  return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
         (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('-');
}

// True when the text at [at, at + len) does not cut into a word on either side.
bool AtWordBoundaries(const QString& text, qsizetype at, qsizetype len) {
  if (len <= 0) return false;
  if (IsNameChar(text[at]) && at > 0 && IsNameChar(text[at - 1])) return false;
  const qsizetype end = at + len;
  if (IsNameChar(text[end - 1]) && end < text.size() && IsNameChar(text[end])) return false;
  return true;
}

// The first whole-word occurrence of what at or after from, -1 when none.
qsizetype IndexOfWholeWord(const QString& text, const QString& what, qsizetype from, Qt::CaseSensitivity cs) {
  for (qsizetype at = text.indexOf(what, from, cs); at >= 0; at = text.indexOf(what, at + 1, cs))
    if (AtWordBoundaries(text, at, what.size())) return at;
  return -1;
}

EditingAids::FindTexts& SharedTestSetFindTexts() {
  static EditingAids::FindTexts texts;
  return texts;
}

}  // namespace

QString IndentLines(const QString& text) {
  // Works on the line breaks themselves, so text that looks like a marker ("%13;") stays as it is.
  QString body = text;
  const bool finalBreak = body.endsWith(QLatin1Char('\n'));
  if (finalBreak) body.chop(1);
  body.replace(QLatin1Char('\n'), QStringLiteral("\n\t"));
  return QLatin1Char('\t') + body + (finalBreak ? QStringLiteral("\n") : QString());
}

QString OutdentLines(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) line.remove(0, 1);
  return lines.join(QLatin1Char('\n'));
}

QString ListItemsHtml(const QString& text) {
  QString out = QStringLiteral("<li>");
  for (qsizetype i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == QLatin1Char('\n') && i + 1 < text.size()) out += QStringLiteral("<li>");
  }
  return out;
}

QString WordWrap(const QString& txt, int mar) {
  QString out;
  out.reserve(txt.size() + txt.size() / std::max(mar, 1));
  int count = 0;
  for (const QChar c : txt) {
    ++count;
    if ((c == QLatin1Char(' ') || c == QLatin1Char('\t')) && count >= mar) {
      out += QLatin1Char('\n');
      count = 0;
      continue;
    }
    out += c;
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) count = 0;
  }
  return out;
}

QString ReplaceWholeWords(const QString& text, const QString& from, const QString& to) {
  if (from.isEmpty()) return text;
  QString out;
  qsizetype done = 0;
  for (qsizetype at = IndexOfWholeWord(text, from, 0, Qt::CaseSensitive); at >= 0;
       at = IndexOfWholeWord(text, from, at + from.size(), Qt::CaseSensitive)) {
    out += QStringView(text).mid(done, at - done);
    out += to;
    done = at + from.size();
  }
  out += QStringView(text).mid(done);
  return out;
}

QString ConvertPrefixes(const QString& text, EditorKind kind) {
  struct Rule {
    const char* from;
    const char* to;
  };
  static const std::vector<Rule> toSibling = {{"Tallomir.", "sv."}, {"tl.", "sv."},         {"<tlsql>", "<svsql>"},
                                              {"</tlsql>", "</svsql>"}, {"<tlrs ", "<svrs "}, {"</tlrs", "</svrs"}};
  // "sv.Status" only as a whole member name: "sv.StatusUpdate" is already the new name.
  static const std::vector<Rule> toOwn = {{"Sorvelin.", "tl."},      {"sv.Status", "tl.StatusUpdate"}, {"sv.", "tl."},
                                          {"<svsql>", "<tlsql>"},    {"</svsql>", "</tlsql>"},         {"<svrs ", "<tlrs "},
                                          {"</svrs", "</tlrs"}};
  QString out = text;
  for (const Rule& r : kind == EditorKind::TestSet ? toSibling : toOwn)
    out = ReplaceWholeWords(out, QString::fromLatin1(r.from), QString::fromLatin1(r.to));
  return out;
}

QString SqlBlockTemplate(const QString& recordset) {
  const bool plain = recordset.isEmpty();
  QStringList lines = {plain ? QStringLiteral("<svSQL>") : QStringLiteral("<svRS ") + recordset + QLatin1Char('>'),
                       QStringLiteral("<On Error>"), QStringLiteral("\tsv.svMsgBox sv.LastErrorMessage"),
                       QStringLiteral("\tEndScript"), QStringLiteral("</On Error>"),
                       plain ? QStringLiteral("</svSQL>") : QStringLiteral("</svRS>")};
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString MarkRequiredNames(const QString& text, const QStringList& names) {
  // Places already marked, and the placeholders already in the text ($Name$, $P.Start$, $P(1)$),
  // are never searched again: no marker inside a marker, each place marked once.
  struct Span {
    qsizetype start, end;  // [start, end)
    QString name;          // empty: an existing placeholder, left as it is
  };
  std::vector<Span> spans;
  static const QRegularExpression placeholder(QStringLiteral(R"(\$[A-Za-z0-9_][A-Za-z0-9_ .()?\-]*\$)"));
  for (auto it = placeholder.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    spans.push_back({m.capturedStart(), m.capturedEnd(), QString()});
  }
  // The declarations themselves (description, requirements, parameters) are no place for markers.
  static const QRegularExpression declarations(QStringLiteral(R"(<(description|requires|parameters)>.*?</\1>)"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
  for (auto it = declarations.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    spans.push_back({m.capturedStart(), m.capturedEnd(), QString()});
  }
  // Bracketed names and quoted texts on one line: a name is marked there only when it is all of
  // it ([Invoices], "Invoices"), never as part of another name ([Large Invoices]).
  struct Segment {
    qsizetype start, end;  // the content, without its delimiters
  };
  std::vector<Segment> segments;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != QLatin1Char('[') && c != QLatin1Char('"')) continue;
    const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
    qsizetype j = i + 1;
    while (j < text.size() && text[j] != close && text[j] != QLatin1Char('\n')) ++j;
    if (j >= text.size() || text[j] != close) continue;
    segments.push_back({i + 1, j});
    i = j;
  }
  const auto partOfLonger = [&segments](qsizetype at, qsizetype len) {
    for (const Segment& g : segments)
      if (at >= g.start && at < g.end) return at != g.start || at + len != g.end;
    return false;
  };
  QStringList ordered;
  for (const QString& n : names)
    if (!n.isEmpty() && !ordered.contains(n, Qt::CaseInsensitive)) ordered << n;
  std::stable_sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  const auto overlaps = [&spans](qsizetype s, qsizetype e) {
    return std::any_of(spans.begin(), spans.end(), [&](const Span& x) { return s < x.end && x.start < e; });
  };
  for (const QString& name : ordered) {
    for (qsizetype at = IndexOfWholeWord(text, name, 0, Qt::CaseInsensitive); at >= 0;
         at = IndexOfWholeWord(text, name, at + 1, Qt::CaseInsensitive)) {
      if (!overlaps(at, at + name.size()) && !partOfLonger(at, name.size())) spans.push_back({at, at + name.size(), name});
    }
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  QString out;
  qsizetype done = 0;
  for (const Span& s : spans) {
    if (s.name.isEmpty()) continue;
    out += QStringView(text).mid(done, s.start - done);
    out += QLatin1Char('$') + s.name + QLatin1Char('$');
    done = s.end;
  }
  out += QStringView(text).mid(done);
  return out;
}

FindAnswer SplitFindAnswer(const QString& answer) {
  for (const QChar sep : {QLatin1Char('/'), QLatin1Char('\\')}) {
    const qsizetype at = answer.indexOf(sep);
    if (at > 0) return {answer.left(at), answer.mid(at + 1)};
  }
  return {answer, QString()};
}

// ---- EditingAids ----

EditingAids::EditingAids(QPlainTextEdit* txt, EditorKind kind)
    : QObject(txt), txt_(txt), kind_(kind), find_(kind == EditorKind::TestSet ? &SharedTestSetFindTexts() : &own_) {
  // Tab stays in the box: it indents there instead of moving the focus.
  txt_->setTabChangesFocus(false);
  txt_->installEventFilter(this);
  txt_->viewport()->installEventFilter(this);
}

int EditingAids::SelStart() const { return txt_->textCursor().selectionStart(); }
int EditingAids::SelLength() const {
  const QTextCursor c = txt_->textCursor();
  return c.selectionEnd() - c.selectionStart();
}
// From the plain text, so line breaks come as "\n" (the cursor's own selection text has U+2029).
QString EditingAids::SelText() const { return txt_->toPlainText().mid(SelStart(), SelLength()); }

void EditingAids::Select(int start, int length) {
  QTextCursor c = txt_->textCursor();
  c.setPosition(start);
  c.setPosition(start + length, QTextCursor::KeepAnchor);
  txt_->setTextCursor(c);
}

void EditingAids::ReplaceSelection(const QString& text, bool selectIt) {
  const int start = SelStart();
  QTextCursor c = txt_->textCursor();
  c.insertText(text);
  txt_->setTextCursor(c);
  if (selectIt) Select(start, static_cast<int>(text.size()));
}

void EditingAids::Beep() {
  if (beep) beep();
  else QApplication::beep();
}

std::optional<QString> EditingAids::Ask(const QString& prompt, const QString& title, const QString& preset, const QString& hint) {
  if (askText) return askText(prompt, title, preset);
  QInputDialog box(txt_->window());
  box.setWindowTitle(title);
  box.setLabelText(prompt);
  box.setTextValue(preset);
  // The grey hint in an empty box: how the answer can be written (the Find box's "old/new").
  // The box is made wide enough for the hint: a hint cut short tells nothing.
  if (auto* edit = box.findChild<QLineEdit*>(); edit && !hint.isEmpty()) {
    edit->setPlaceholderText(hint);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(hint) + 4 * edit->fontMetrics().averageCharWidth());
  }
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return box.textValue();
}

void EditingAids::ShowFindDialog() {
  const QString preset = SelLength() > 0 ? SelText() : find_->SearchText;
  const QString prompt =
      kind_ == EditorKind::Text ? GetMessageText(811, QStringLiteral("Find What?")) : QStringLiteral("Find What?");
  const std::optional<QString> answer =
      Ask(prompt, QStringLiteral("Find"), preset, QStringLiteral("text, or old/new: then F6 replaces, F3 finds the next"));
  if (!answer || answer->isEmpty()) return;
  const FindAnswer parts = SplitFindAnswer(*answer);
  find_->SearchText = parts.search;
  find_->ReplacementText = parts.replacement;
  if (parts.replacement.endsWith(QLatin1Char('*'))) {
    // All at once, whole words and exact letter case; one edit, so a single Undo takes it back.
    const QString text = txt_->toPlainText();
    const QString replaced = ReplaceWholeWords(text, parts.search, parts.replacement.chopped(1));
    find_->ReplacementText.clear();
    if (replaced == text) {
      Beep();
      return;
    }
    QTextCursor c(txt_->document());
    c.select(QTextCursor::Document);
    c.insertText(replaced);
    return;
  }
  doFindFirst();
}

void EditingAids::doFindFirst() {
  if (find_->SearchText.isEmpty()) return;
  txt_->setFocus();
  if (!FindText(find_->SearchText, SelStart() + 1)) Beep();
}

void EditingAids::doFindNext() {
  if (find_->SearchText.isEmpty()) {
    ShowFindDialog();
    return;
  }
  if (!FindText(find_->SearchText, SelStart() + SelLength() + 1)) Beep();
  txt_->setFocus();
}

bool EditingAids::FindText(const QString& srchText, int srchStrt) {
  const QString text = txt_->toPlainText();
  if (srchStrt < 1 || srchStrt > text.size()) return false;
  CountFirstArray items;
  svSplitList(srchText, items, 16, QStringLiteral("~"));
  const int n = items.empty() ? 0 : static_cast<int>(items[0].ToDouble());
  // With a replacement waiting, F6 is about to put it in: only whole words are offered.
  const bool wholeWords = !find_->ReplacementText.isEmpty();
  for (int i = 1; i <= n && i < static_cast<int>(items.size()); ++i) {
    const QString alt = items[static_cast<size_t>(i)].ToString();
    if (alt.isEmpty()) break;
    const qsizetype at = wholeWords ? IndexOfWholeWord(text, alt, srchStrt - 1, Qt::CaseInsensitive)
                                    : text.indexOf(alt, srchStrt - 1, Qt::CaseInsensitive);
    if (at >= 0) {
      Select(static_cast<int>(at), static_cast<int>(alt.size()));
      return true;
    }
  }
  return false;
}

void EditingAids::SelectWordAtCaret(int caretPos) {
  const QString text = txt_->toPlainText();
  const int n = static_cast<int>(text.size());
  // Just past the end counts as a word character, so F2 at the end finds the last word.
  const auto word = [&](int p) { return p == n + 1 || (p >= 1 && p <= n && IsWordChar(text[p - 1])); };
  int s = caretPos;
  while (s >= 1 && word(s)) --s;
  int start = s + 1;
  int e = caretPos;
  while (e <= n && word(e)) ++e;
  int end = e - 1;
  if (end <= start) return;
  if (kind_ == EditorKind::TestSet && start > 1 && end < n && text[start - 2] == QLatin1Char('$') &&
      text[end] == QLatin1Char('$')) {
    --start;
    ++end;
  }
  Select(start - 1, end - start + 1);
}

void EditingAids::MarkRequiredNames() {
  if (!requiredNames) return;
  if (SelLength() > 0) {
    // A selection limits the marking to itself.
    const QString sel = SelText();
    const QString marked = tl::MarkRequiredNames(sel, requiredNames());
    if (marked != sel) ReplaceSelection(marked, true);
    return;
  }
  const QString text = txt_->toPlainText();
  const QString marked = tl::MarkRequiredNames(text, requiredNames());
  if (marked == text) return;
  const int caret = txt_->textCursor().position();
  QTextCursor c(txt_->document());
  c.select(QTextCursor::Document);
  c.insertText(marked);
  QTextCursor back = txt_->textCursor();
  back.setPosition(std::min(caret, static_cast<int>(marked.size())));
  txt_->setTextCursor(back);
}

bool EditingAids::HandleCode(int code, bool shift) {
  const int len = SelLength();
  const QString sel = SelText();
  const bool has = len > 0;
  switch (code) {
    case 1:  // Ctrl+A
      txt_->selectAll();
      return true;
    case 2:  // Ctrl+B
      if (!has) ReplaceSelection(QStringLiteral("<br>"));
      else if (sel.size() >= 7 && sel.startsWith(QLatin1String("<b>"), Qt::CaseInsensitive) &&
               sel.endsWith(QLatin1String("</b>"), Qt::CaseInsensitive))
        ReplaceSelection(sel.mid(3, sel.size() - 7));
      else ReplaceSelection(QStringLiteral("<b>") + sel + QStringLiteral("</b>"));
      return true;
    case 6:  // Ctrl+F
      ShowFindDialog();
      return true;
    case 9:  // Tab, Shift+Tab, Ctrl+I
      if (len > 1) {
        // A selection over several lines indents whole lines: one that begins inside a line
        // ("En|d ...") takes that line from its start, so no tab lands inside a word.
        if (sel.contains(QLatin1Char('\n')) && SelStart() > 0) {
          // (From -1 Qt would search from the end: hence the guard above.)
          const int lineStart = static_cast<int>(txt_->toPlainText().lastIndexOf(QLatin1Char('\n'), SelStart() - 1) + 1);
          if (lineStart < SelStart()) Select(lineStart, SelStart() + len - lineStart);
        }
        const QString lines = SelText();
        ReplaceSelection(shift ? OutdentLines(lines) : IndentLines(lines), true);
      } else {
        ReplaceSelection(QStringLiteral("\t"));
      }
      return true;
    case 11: {  // Ctrl+K
      const std::optional<QString> url = Ask(QString(), QStringLiteral("Enter Url"), QString());
      if (!url || url->isEmpty()) return true;
      const std::optional<QString> target = Ask(QStringLiteral("Enter Target Window. Leave blank for same window (_top)"),
                                                QStringLiteral("Enter Target Window"), QString());
      QString link = QStringLiteral("<a href=\"") + *url + QLatin1Char('"');
      if (target && !target->isEmpty()) link += QStringLiteral(" target=\"") + *target + QLatin1Char('"');
      ReplaceSelection(link + QLatin1Char('>') + sel + QStringLiteral("</a>"));
      return true;
    }
    case 12:  // Ctrl+L
      ReplaceSelection(has ? QStringLiteral("<ul>\n") + ListItemsHtml(sel) + QStringLiteral("\n</ul>") : QStringLiteral("<li>"));
      return true;
    case 13:  // Ctrl+M, Enter
      if (!has) return false;
      ReplaceSelection(QStringLiteral("<a href=\"mailto:") + sel + QStringLiteral("\">") + sel + QStringLiteral("</a>"));
      return true;
    case 14:  // Ctrl+N
      if (!has) return false;
      ReplaceSelection(QStringLiteral("<blockquote>\n") + sel + QStringLiteral("\n</blockquote>"));
      return true;
    case 15:  // Ctrl+O
      ReplaceSelection(has ? QStringLiteral("<ol>\n") + ListItemsHtml(sel) + QStringLiteral("\n</ol>") : QStringLiteral("<li>"));
      return true;
    case 16:  // Ctrl+P
      ReplaceSelection(has ? QStringLiteral("<p>") + sel + QStringLiteral("</p>") : QStringLiteral("<p>"));
      return true;
    case 17: {  // Ctrl+Q: quotes in the test-set editor, a placeholder in the text editor
      const QString mark = kind_ == EditorKind::TestSet ? QStringLiteral("\"") : QStringLiteral("$");
      ReplaceSelection(mark + sel + mark);
      return true;
    }
    case 18:  // Ctrl+R
      if (has) ReplaceSelection(ConvertPrefixes(sel, kind_));
      return true;
    case 20: {  // Ctrl+T
      if (kind_ != EditorKind::TestSet) return false;
      const std::optional<QString> rs =
          Ask(QStringLiteral("Enter name of recordset variable or leave blank for straight sql"), QStringLiteral("Template"),
              QStringLiteral("oRs"));
      ReplaceSelection(SqlBlockTemplate(rs.value_or(QString()).trimmed()));
      return true;
    }
    case 23:  // Ctrl+W
      if (has) {
        ReplaceSelection(WordWrap(sel, 60));
      } else {
        const QString text = txt_->toPlainText();
        const QString wrapped = WordWrap(text, 60);
        if (wrapped != text) {
          QTextCursor c(txt_->document());
          c.select(QTextCursor::Document);
          c.insertText(wrapped);
        }
      }
      return true;
    default:
      return false;
  }
}

bool EditingAids::HandleFunctionKey(int key, bool ctrl) {
  switch (key) {
    case Qt::Key_F2:
      SelectWordAtCaret(SelStart() + 1);
      if (ctrl && SelLength() > 0) HandleCode(17, false);
      return true;
    case Qt::Key_F3:
      doFindNext();
      return true;
    case Qt::Key_F5:
      if (kind_ != EditorKind::TestSet) return false;
      if (run) run();
      return true;
    case Qt::Key_F6:
      if (SelLength() > 1 && !find_->ReplacementText.isEmpty()) ReplaceSelection(find_->ReplacementText);
      return true;
    case Qt::Key_F10:
      if (kind_ != EditorKind::TestSet) return false;
      MarkRequiredNames();
      return true;
    default:
      return false;
  }
}

namespace {

// The code a key press has as a typed character: Ctrl+A .. Ctrl+Z give 1 .. 26, Tab and Shift+Tab
// 9, Enter 13; 0 for the keys the aids leave alone (Ctrl+C, Ctrl+V ... are left to the box).
int KeyCode(const QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  const int key = e->key();
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return (mods & (Qt::ControlModifier | Qt::AltModifier)) ? 0 : 9;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return (mods & (Qt::ControlModifier | Qt::AltModifier)) ? 0 : 13;
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
    const int code = key - Qt::Key_A + 1;
    switch (code) {
      case 1: case 2: case 6: case 9: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 20: case 23:
        return code;
      default:
        return 0;
    }
  }
  return 0;
}

}  // namespace

bool EditingAids::eventFilter(QObject* watched, QEvent* event) {
  // Only the event type is looked at first: while the box is being destroyed it still sends
  // events, and it is no edit box any more by then.
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonDblClick && type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
  if (type == QEvent::MouseButtonDblClick && watched == txt_->viewport()) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    SelectWordAtCaret(txt_->cursorForPosition(me->position().toPoint()).position() + 1);
    return true;
  }
  if (watched != txt_) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    // Keys the aids use reach the box even where a window shortcut would take them.
    auto* ke = static_cast<QKeyEvent*>(event);
    const bool fkey = ke->key() == Qt::Key_F2 || ke->key() == Qt::Key_F3 || ke->key() == Qt::Key_F5 ||
                      ke->key() == Qt::Key_F6 || ke->key() == Qt::Key_F10;
    if (KeyCode(ke) != 0 || fkey) event->accept();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* ke = static_cast<QKeyEvent*>(event);
  const bool shift = (ke->modifiers() & Qt::ShiftModifier) || ke->key() == Qt::Key_Backtab;
  const bool ctrl = (ke->modifiers() & Qt::ControlModifier) != 0;
  const int code = KeyCode(ke);
  if (txt_->isReadOnly()) {
    // A text that is only shown: select all, find and select a word; nothing that edits.
    if (code == 1 || code == 6) return HandleCode(code, shift);
    if (ke->key() == Qt::Key_F3 || (ke->key() == Qt::Key_F2 && !ctrl)) return HandleFunctionKey(ke->key(), false);
    return false;
  }
  if (code == 13 && ke->key() == Qt::Key_M && SelLength() == 0) {
    // Ctrl+M is Enter without a selection: a line break, as the key would type elsewhere.
    ReplaceSelection(QStringLiteral("\n"));
    return true;
  }
  if (code != 0) return HandleCode(code, shift);
  return HandleFunctionKey(ke->key(), ctrl);
}

}  // namespace tl
