// The editing aids of the two editors: the text routines, the keys with and without a selection,
// Find with its replacement and alternatives, the word under the caret and the marking of names.

#include "testsets/ui/EditingAids.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <optional>

using namespace tl;

namespace {

// Checks the editing aids in two ways: the text functions are called directly from tables of input
// and expected output, and the keys are tried on a real edit box. For the latter, a Box joins a
// QPlainTextEdit to its EditingAids and replaces the hooks for questions, beeps, running and
// required names. A test sets a selection, sends a key or mouse event and then reads back the
// text, the selection and the counters. The search state outlives a single test-set editor, so
// each Box clears it before use. The last test leaves the question hook alone and answers the real
// input dialog from a timer.
QString L(const char* s) { return QString::fromUtf8(s); }

TEST(EditingAidsText, LinesListsAndWrapping) {
  struct Case {
    const char* name;
    // A std::function lets plain functions such as IndentLines share the table with a lambda that
    // fixes the wrap width at 60.
    std::function<QString(const QString&)> f;
    const char* in;
    const char* out;
  };
  const QString line70 = QStringLiteral("word ").repeated(14);  // 70 characters, blanks at 5, 10 ... 70
  const std::vector<Case> cases = {
      {"indent two lines", IndentLines, "a\nb\n", "\ta\n\tb\n"},
      {"indent without final break", IndentLines, "a\nb", "\ta\n\tb"},
      {"indent keeps a marker-like text", IndentLines, "x %13; y\nz", "\tx %13; y\n\tz"},
      {"outdent one character per line", OutdentLines, "\ta\n \tb\n\t\tc\nd", "a\n\tb\n\tc\nd"},
      {"outdent keeps a marker-like text", OutdentLines, "\tx%13;y", "x%13;y"},
      {"list items", ListItemsHtml, "a\nb\nc", "<li>a\n<li>b\n<li>c"},
      {"list items, final break", ListItemsHtml, "a\n", "<li>a\n"},
      {"wrap keeps short lines", [](const QString& t) { return WordWrap(t, 60); }, "short line\nnext", "short line\nnext"},
  };
  // The row's name goes into the failure message, since the loop makes all rows fail at the same
  // place.
  for (const Case& c : cases) EXPECT_EQ(c.f(L(c.in)), L(c.out)) << c.name;
  // A line of words breaks at the first blank at or after column 60 (the 60th character here).
  const QString wrapped = WordWrap(line70, 60);
  // Twelve words of five characters fill 60 columns, and the 60th character is a blank. That blank
  // becomes the line break instead of getting one added, so the two words left over start the next
  // line and the total length stays 70.
  EXPECT_EQ(wrapped, QStringLiteral("word ").repeated(11) + QStringLiteral("word\n") + QStringLiteral("word ").repeated(2));
  const QString word70(70, QLatin1Char('x'));
  // A word is not cut: with 70 letters before the first blank, the break waits for that blank and
  // takes its place.
  EXPECT_EQ(WordWrap(word70 + QStringLiteral(" tail"), 60), word70 + QStringLiteral("\ntail"));
  // Without a blank there is nowhere to break, so the text comes back unchanged, longer than the
  // width.
  EXPECT_EQ(WordWrap(word70, 60), word70);
  // Indent and outdent undo each other.
  EXPECT_EQ(OutdentLines(IndentLines(L("a\n b\n"))), L("a\n b\n"));
}

TEST(EditingAidsText, ReplacementsNeverCutIntoWords) {
  struct Case {
    const char* name;
    EditorKind kind;
    const char* in;
    const char* out;
  };
  // The editor kind decides the direction. A test set turns tl into sv, and the text editor turns
  // sv into tl. The longer member name has its own row because sv.Status becomes tl.StatusUpdate,
  // and a plain replacement of the shorter name would make tl.StatusUpdateUpdate out of the longer
  // one.
  for (const Case& c : {
           Case{"tl prefix", EditorKind::TestSet, "tl.ExecSQL x", "sv.ExecSQL x"},
           Case{"tl inside a word stays", EditorKind::TestSet, "oHtml.Write tl.x", "oHtml.Write sv.x"},
           Case{"own object name", EditorKind::TestSet, "Tallomir.Run", "sv.Run"},
           Case{"sql tags", EditorKind::TestSet, "<tlsql>\n</tlsql><tlrs oRs></tlrs>", "<svsql>\n</svsql><svrs oRs></svrs>"},
           Case{"old status member", EditorKind::Text, "sv.Status \"a\"", "tl.StatusUpdate \"a\""},
           Case{"new status member is not doubled", EditorKind::Text, "sv.StatusUpdate", "tl.StatusUpdate"},
           Case{"sibling object name", EditorKind::Text, "Sorvelin.Open", "tl.Open"},
           Case{"sv inside a word stays", EditorKind::Text, "csv.Open sv.Open", "csv.Open tl.Open"},
           Case{"text editor tags", EditorKind::Text, "<svsql></svsql><svrs r></svrs>", "<tlsql></tlsql><tlrs r></tlrs>"},
       })
    EXPECT_EQ(ConvertPrefixes(L(c.in), c.kind), L(c.out)) << c.name;
  // The first and last abc stand alone and change, the full stop counting as a word's end. The
  // ones in abcd and xabc have a letter attached and stay.
  EXPECT_EQ(ReplaceWholeWords(L("abc abcd xabc abc."), L("abc"), L("xyz")), L("xyz abcd xabc xyz."));
  // A search text that begins with a dot may follow a letter directly, so .b is found in a.b. Its
  // end is still checked: the c in a.bc keeps that one from matching.
  EXPECT_EQ(ReplaceWholeWords(L("a.b a.bc"), L(".b"), L("!")), L("a! a.bc"));
}

TEST(EditingAidsText, MarkingRequiredNames) {
  struct Case {
    const char* name;
    const char* in;
    QStringList names;
    const char* out;
  };
  // Names are matched in any case but written as the list spells them, so invoices becomes
  // $Invoices$. Text already between dollar signs, and the requires and Description blocks, are
  // passed over. Inside brackets or quotes the whole content has to be the name: [invoices] is
  // marked, [Large Invoices] is not. The list gives Cust before CustID to show that the order of
  // names does not let the shorter one split the longer.
  for (const Case& c : {
           Case{"table", "select * from invoices", {"Invoices"}, "select * from $Invoices$"},
           Case{"already marked", "select * from $Invoices$", {"Invoices"}, "select * from $Invoices$"},
           Case{"marked in other case stays", "from $invoices$ and invoices", {"Invoices"}, "from $invoices$ and $Invoices$"},
           Case{"inside a longer word", "Paid, ID", {"ID"}, "Paid, $ID$"},
           Case{"contained names", "CustID, Cust", {"Cust", "CustID"}, "$CustID$, $Cust$"},
           Case{"parameter placeholders untouched", "$Period.Start$ Period", {"Period"}, "$Period.Start$ $Period$"},
           Case{"brackets and dots", "[Invoices].[Amount]", {"Invoices", "Amount"}, "[$Invoices$].[$Amount$]"},
           Case{"a name twice in the list", "amount", {"Amount", "AMOUNT"}, "$Amount$"},
           Case{"nothing required", "select 1", {}, "select 1"},
           Case{"declarations untouched", "<requires>\nInvoices,Amount:N\n</requires>\nfrom invoices", {"Invoices", "Amount"},
                "<requires>\nInvoices,Amount:N\n</requires>\nfrom $Invoices$"},
           Case{"description untouched", "<Description>\nInvoices\n</Description>\ninvoices", {"Invoices"},
                "<Description>\nInvoices\n</Description>\n$Invoices$"},
           Case{"a whole bracketed name", "[invoices] [Large Invoices]", {"Invoices"}, "[$Invoices$] [Large Invoices]"},
           Case{"a whole quoted name", "x(\"Invoices\") x(\"Large Invoices\")", {"Invoices"}, "x(\"$Invoices$\") x(\"Large Invoices\")"},
       }) {
    // The first result is kept because it serves as the input of the second run.
    const QString once = MarkRequiredNames(L(c.in), c.names);
    EXPECT_EQ(once, L(c.out)) << c.name;
    // Marking has to be repeatable, or a second F10 on the same text would wrap $Invoices$ in
    // further dollar signs.
    EXPECT_EQ(MarkRequiredNames(once, c.names), once) << c.name << ": a second run changes nothing";
  }
}

TEST(EditingAidsText, FindAnswersAndTheSqlTemplate) {
  struct Case {
    const char *answer, *search, *replacement;
  };
  // The first slash or backslash after at least one character splits the answer, so a/b/c gives a
  // and b/c, while /abc is all search text. The star stays in the replacement and the tilde in the
  // search text at this stage; their meaning is applied when the search runs.
  for (const Case& c : {Case{"abc/xyz", "abc", "xyz"}, Case{"abc\\xyz", "abc", "xyz"}, Case{"/abc", "/abc", ""},
                        Case{"\\abc", "\\abc", ""}, Case{"a/b/c", "a", "b/c"}, Case{"abc/xyz*", "abc", "xyz*"},
                        Case{"foo~bar", "foo~bar", ""}}) {
    const FindAnswer a = SplitFindAnswer(L(c.answer));
    EXPECT_EQ(a.search, L(c.search)) << c.answer;
    EXPECT_EQ(a.replacement, L(c.replacement)) << c.answer;
  }
  // Without a recordset name the template is an svSQL block; a name selects the svRS form and is
  // written into the opening tag only.
  EXPECT_EQ(SqlBlockTemplate(QString()),
            L("<svSQL>\n<On Error>\n\tsv.svMsgBox sv.LastErrorMessage\n\tEndScript\n</On Error>\n</svSQL>\n"));
  EXPECT_EQ(SqlBlockTemplate(L("oRs")), L("<svRS oRs>\n<On Error>\n\tsv.svMsgBox sv.LastErrorMessage\n\tEndScript\n</On Error>\n</svRS>\n"));
}

// An edit box with the aids, input boxes answered from a script, beeps counted.
struct Box {
  QPlainTextEdit txt;
  EditingAids* aids;
  // Taken from the front, one for each question. An entry of nullopt stands for Cancel, which is
  // different from an empty answer.
  std::deque<std::optional<QString>> answers;
  QStringList asked;  // title|prompt|preset
  int beeps = 0;
  int runs = 0;

  // The hooks go in before the text does, so nothing a test triggers can open a real dialog and
  // wait for a user.
  explicit Box(EditorKind kind, const QString& text = QString()) {
    aids = new EditingAids(&txt, kind);
    aids->askText = [this](const QString& prompt, const QString& title, const QString& preset) -> std::optional<QString> {
      asked << title + QLatin1Char('|') + prompt + QLatin1Char('|') + preset;
      // A test that scripts too few answers sees a Cancel, not a hang or a read from an empty
      // queue.
      if (answers.empty()) return std::nullopt;
      auto a = answers.front();
      answers.pop_front();
      return a;
    };
    aids->beep = [this] { ++beeps; };
    aids->run = [this] { ++runs; };
    // The spelling here is what F10 writes, whatever the case in the text: amount becomes
    // $Amount$.
    aids->requiredNames = [] { return QStringList{QStringLiteral("Invoices"), QStringLiteral("Amount")}; };
    // Test-set editors share one search state, so without this reset a search from an earlier Box
    // would still be there and F3 would repeat it instead of asking.
    aids->Find() = {};
    txt.setPlainText(text);
  }
  // Offsets count from 0. The anchor goes to start and the caret to the end; a length of 0 leaves
  // a bare caret. textCursor() hands out a copy, so the change takes effect only through
  // setTextCursor.
  void Select(int start, int length) {
    QTextCursor c = txt.textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    txt.setTextCursor(c);
  }
  // sendEvent delivers the key before it returns, so a test can check the outcome on the next
  // line. The event may live on the stack because sendEvent does not take ownership.
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& typed = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, mods, typed);
    QApplication::sendEvent(&txt, &press);
  }
  QString Text() const { return txt.toPlainText(); }
  // Cut out of the plain text because QTextCursor::selectedText() gives line breaks as U+2029,
  // which would not compare equal to "\n".
  QString Selected() const { return Text().mid(txt.textCursor().selectionStart(), txt.textCursor().selectionEnd() - txt.textCursor().selectionStart()); }
};

TEST(EditingAidsKeys, WithAndWithoutASelection) {
  struct Case {
    const char* name;
    EditorKind kind;
    const char* text;
    int selStart, selLength;
    int key;
    Qt::KeyboardModifiers mods;
    std::deque<std::optional<QString>> answers;
    const char* result;
    const char* selectedAfter;  // nullptr: not checked
  };
  const auto ctrl = Qt::ControlModifier;
  const auto none = Qt::NoModifier;
  const EditorKind ts = EditorKind::TestSet, te = EditorKind::Text;
  // Tab depends on the selection. One character is replaced by a tab, a longer piece of one line
  // gets a tab in front, and a selection over several lines is widened to whole lines. In
  // "End\nab\ncd", offsets 2 to 7 run from the d to the start of cd, so End and ab are indented
  // and cd, where no character is selected, is not. In the Shift+Tab row the selection ends just
  // after the second line's tab; with the tabs gone that end is the start of ab, leaving "End\n"
  // selected.
  const std::vector<Case> cases = {
      {"Ctrl+A", ts, "abc", 1, 0, Qt::Key_A, ctrl, {}, "abc", "abc"},
      {"Ctrl+B bold", ts, "a total b", 2, 5, Qt::Key_B, ctrl, {}, "a <b>total</b> b", nullptr},
      {"Ctrl+B takes capitals off", ts, "<B>total</B>", 0, 12, Qt::Key_B, ctrl, {}, "total", nullptr},
      {"Ctrl+B break", ts, "ab", 1, 0, Qt::Key_B, ctrl, {}, "a<br>b", nullptr},
      {"Tab indents lines", ts, "a\nb\nc", 0, 4, Qt::Key_Tab, none, {}, "\ta\n\tb\nc", "\ta\n\tb\n"},
      {"Shift+Tab outdents", ts, "\ta\n\tb\n", 0, 6, Qt::Key_Backtab, Qt::ShiftModifier, {}, "a\nb\n", "a\nb\n"},
      {"Tab with one character", ts, "abc", 1, 1, Qt::Key_Tab, none, {}, "a\tc", nullptr},
      {"Tab keeps a marker-like text", ts, "x%13;y\nz\n", 0, 9, Qt::Key_Tab, none, {}, "\tx%13;y\n\tz\n", nullptr},
      // A selection over lines that begins inside a word indents whole lines, never "En\td".
      {"Tab from inside a line", ts, "End\nab\ncd", 2, 5, Qt::Key_Tab, none, {}, "\tEnd\n\tab\ncd", "\tEnd\n\tab\n"},
      {"Shift+Tab from inside a line", ts, "\tEnd\n\tab\ncd", 2, 4, Qt::Key_Backtab, Qt::ShiftModifier, {}, "End\nab\ncd",
       "End\n"},
      {"Tab inside one line", ts, "a bc d", 2, 2, Qt::Key_Tab, none, {}, "a \tbc d", nullptr},
      {"Ctrl+I indents too", te, "a\nb", 0, 3, Qt::Key_I, ctrl, {}, "\ta\n\tb", nullptr},
      {"Ctrl+K link with target", ts, "home", 0, 4, Qt::Key_K, ctrl, {QString("x.html"), QString("_blank")},
       "<a href=\"x.html\" target=\"_blank\">home</a>", nullptr},
      {"Ctrl+K link, no target", ts, "home", 0, 4, Qt::Key_K, ctrl, {QString("x.html"), std::nullopt}, "<a href=\"x.html\">home</a>", nullptr},
      {"Ctrl+K cancelled", ts, "home", 0, 4, Qt::Key_K, ctrl, {std::nullopt}, "home", nullptr},
      {"Ctrl+K without selection", ts, "", 0, 0, Qt::Key_K, ctrl, {QString("u"), QString()}, "<a href=\"u\"></a>", nullptr},
      {"Ctrl+L list", ts, "a\nb\nc", 0, 5, Qt::Key_L, ctrl, {}, "<ul>\n<li>a\n<li>b\n<li>c\n</ul>", nullptr},
      {"Ctrl+L item", ts, "", 0, 0, Qt::Key_L, ctrl, {}, "<li>", nullptr},
      {"Enter makes a mail link", ts, "x me@y.z", 2, 6, Qt::Key_Return, none, {}, "x <a href=\"mailto:me@y.z\">me@y.z</a>", nullptr},
      {"Enter breaks the line", ts, "ab", 1, 0, Qt::Key_Return, none, {}, "a\nb", nullptr},
      {"Ctrl+M breaks the line", te, "ab", 1, 0, Qt::Key_M, ctrl, {}, "a\nb", nullptr},
      {"Ctrl+M makes a mail link", te, "m", 0, 1, Qt::Key_M, ctrl, {}, "<a href=\"mailto:m\">m</a>", nullptr},
      {"Ctrl+N quote", ts, "q", 0, 1, Qt::Key_N, ctrl, {}, "<blockquote>\nq\n</blockquote>", nullptr},
      {"Ctrl+O list", te, "a", 0, 1, Qt::Key_O, ctrl, {}, "<ol>\n<li>a\n</ol>", nullptr},
      {"Ctrl+P paragraph", ts, "p", 0, 1, Qt::Key_P, ctrl, {}, "<p>p</p>", nullptr},
      {"Ctrl+P without selection", ts, "", 0, 0, Qt::Key_P, ctrl, {}, "<p>", nullptr},
      {"Ctrl+Q quotes", ts, "v", 0, 1, Qt::Key_Q, ctrl, {}, "\"v\"", nullptr},
      {"Ctrl+Q placeholder", te, "v", 0, 1, Qt::Key_Q, ctrl, {}, "$v$", nullptr},
      {"Ctrl+Q empty", te, "", 0, 0, Qt::Key_Q, ctrl, {}, "$$", nullptr},
      {"Ctrl+R in the selection only", ts, "tl.a tl.b", 0, 4, Qt::Key_R, ctrl, {}, "sv.a tl.b", nullptr},
      {"Ctrl+R without selection", ts, "tl.a", 0, 0, Qt::Key_R, ctrl, {}, "tl.a", nullptr},
      {"Ctrl+T recordset", ts, "", 0, 0, Qt::Key_T, ctrl, {QString("oRs")},
       "<svRS oRs>\n<On Error>\n\tsv.svMsgBox sv.LastErrorMessage\n\tEndScript\n</On Error>\n</svRS>\n", nullptr},
      {"Ctrl+T cancelled is plain sql", ts, "", 0, 0, Qt::Key_T, ctrl, {std::nullopt},
       "<svSQL>\n<On Error>\n\tsv.svMsgBox sv.LastErrorMessage\n\tEndScript\n</On Error>\n</svSQL>\n", nullptr},
      {"Ctrl+T passes in the text editor", te, "x", 0, 1, Qt::Key_T, ctrl, {}, "x", nullptr},
      {"F10 marks", ts, "sum(amount) from invoices", 0, 0, Qt::Key_F10, none, {}, "sum($Amount$) from $Invoices$", nullptr},
      {"F10 passes in the text editor", te, "invoices", 0, 0, Qt::Key_F10, none, {}, "invoices", nullptr},
      {"F10 in the selection only", ts, "amount, amount", 0, 6, Qt::Key_F10, none, {}, "$Amount$, amount", "$Amount$"},
      {"Ctrl+F2 quotes the word", ts, "a word", 6, 0, Qt::Key_F2, ctrl, {}, "a \"word\"", nullptr},
  };
  for (const Case& c : cases) {
    // A fresh Box for each row keeps text, answers and counters from carrying over.
    Box b(c.kind, L(c.text));
    b.answers = c.answers;
    b.Select(c.selStart, c.selLength);
    b.Key(c.key, c.mods);
    EXPECT_EQ(b.Text(), L(c.result)) << c.name;
    if (c.selectedAfter) {
      EXPECT_EQ(b.Selected(), L(c.selectedAfter)) << c.name;
    }
  }
  // Ctrl+W: the selection alone, or the whole text.
  const QString line70 = QStringLiteral("word ").repeated(14).trimmed();
  // Each line has 69 characters, so at width 60 each can take exactly one break. The text starts
  // with one break between them.
  Box w(EditorKind::Text, line70 + QLatin1Char('\n') + line70);
  w.Select(0, static_cast<int>(line70.size()));
  w.Key(Qt::Key_W, ctrl);
  // Only the selected first line was wrapped: the original break plus one.
  EXPECT_EQ(w.Text().count(QLatin1Char('\n')), 2);
  w.Select(0, 0);
  w.Key(Qt::Key_W, ctrl);
  // With no selection the whole text is wrapped. The second line gains its break, and the first
  // gets no more because both its parts are now short.
  EXPECT_EQ(w.Text().count(QLatin1Char('\n')), 3);
  // F5 runs the test set; the text editor has no Run.
  Box r(EditorKind::TestSet, QStringLiteral("x"));
  r.Key(Qt::Key_F5);
  EXPECT_EQ(r.runs, 1);
  Box rt(EditorKind::Text, QStringLiteral("x"));
  rt.Key(Qt::Key_F5);
  EXPECT_EQ(rt.runs, 0);
}

TEST(EditingAidsKeys, AShownTextOnlyFindsAndSelects) {
  Box b(EditorKind::Text, QStringLiteral("one two one"));
  b.txt.setReadOnly(true);
  b.Select(0, 3);
  // On editable text this would put bold tags around the selected word, and the Tab after it would
  // indent. Read-only has to stop both, although the aids handle these keys themselves.
  b.Key(Qt::Key_B, Qt::ControlModifier);
  b.Key(Qt::Key_Tab);
  EXPECT_EQ(b.Text(), QStringLiteral("one two one"));
  b.answers = {QStringLiteral("one")};
  b.Key(Qt::Key_F, Qt::ControlModifier);
  b.Key(Qt::Key_F3);
  // Searching still works on read-only text: the selection ends up on the second one, at offset 8.
  EXPECT_EQ(b.txt.textCursor().selectionStart(), 8);
}

TEST(EditingAidsFind, StepsReplacementsAndAlternatives) {
  // x in xx: the first, the second, then a beep.
  Box x(EditorKind::Text, QStringLiteral("xx"));
  x.answers = {QStringLiteral("x")};
  x.Key(Qt::Key_F, Qt::ControlModifier);
  // The last part, the preset, is empty because nothing was selected when the question came.
  EXPECT_EQ(x.asked, QStringList{"Find|Find What?|"});
  EXPECT_EQ(x.txt.textCursor().selectionStart(), 0);
  x.Key(Qt::Key_F3);
  // The next search starts one character after the last match began, so neighbouring matches are
  // all reached.
  EXPECT_EQ(x.txt.textCursor().selectionStart(), 1);
  EXPECT_EQ(x.beeps, 0);
  x.Key(Qt::Key_F3);
  // No match is left after offset 1, and the search beeps instead of starting again from the top.
  EXPECT_EQ(x.beeps, 1);

  // abc/xyz*: every whole abc at once (exact case), nothing kept to replace.
  Box all(EditorKind::TestSet, QStringLiteral("abc abcd Abc abc"));
  all.answers = {QStringLiteral("abc/xyz*")};
  all.Key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(all.Text(), QStringLiteral("xyz abcd Abc xyz"));
  // The star form has finished its work, so a later F6 must find no replacement waiting.
  EXPECT_TRUE(all.aids->Find().ReplacementText.isEmpty());

  // abc/xyz: select, F6 replaces, F3 goes on; a word that only contains abc is passed over.
  Box step(EditorKind::TestSet, QStringLiteral("abcd abc x abc"));
  step.answers = {QStringLiteral("abc/xyz")};
  step.Key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(step.Selected(), QStringLiteral("abc"));
  // Offset 5 is the second word. With a replacement given, the search takes whole words only and
  // passes the abc at the start of abcd.
  EXPECT_EQ(step.txt.textCursor().selectionStart(), 5);
  step.Key(Qt::Key_F6);
  EXPECT_EQ(step.Text(), QStringLiteral("abcd xyz x abc"));
  step.Key(Qt::Key_F3);
  // Both words have three letters, so the earlier replacement moved nothing and the last abc is
  // still at offset 11.
  EXPECT_EQ(step.txt.textCursor().selectionStart(), 11);
  step.Key(Qt::Key_F6);
  EXPECT_EQ(step.Text(), QStringLiteral("abcd xyz x xyz"));
  // F6 with a single selected character does nothing.
  step.Select(0, 1);
  step.Key(Qt::Key_F6);
  EXPECT_EQ(step.Text(), QStringLiteral("abcd xyz x xyz"));

  // foo~bar: the next foo even when a bar comes first; else the next bar.
  Box alt(EditorKind::Text, QStringLiteral("bar foo bar"));
  alt.answers = {QStringLiteral("foo~bar")};
  alt.Key(Qt::Key_F, Qt::ControlModifier);
  // The text has bar at 0, foo at 4 and bar at 8. The first alternative wins wherever it lies
  // ahead, so the nearer bar is skipped.
  EXPECT_EQ(alt.txt.textCursor().selectionStart(), 4);
  alt.Key(Qt::Key_F3);
  // No foo follows offset 4, so the second alternative gets its turn and the bar at 8 is found.
  EXPECT_EQ(alt.txt.textCursor().selectionStart(), 8);

  // A leading "/" is searched as it is; a find from just before the last character finds it.
  Box slash(EditorKind::Text, QStringLiteral("a /b"));
  slash.answers = {QStringLiteral("/b")};
  slash.Key(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(slash.Selected(), QStringLiteral("/b"));
  EXPECT_TRUE(slash.aids->Find().ReplacementText.isEmpty());
  Box last(EditorKind::Text, QStringLiteral("abc"));
  last.Select(2, 0);
  // The start position counts from 1, so 3 is the third character. The capital C finds the small
  // c: a plain search ignores case, unlike the star replacement above.
  EXPECT_TRUE(last.aids->FindText(QStringLiteral("C"), 3));
  EXPECT_EQ(last.Selected(), QStringLiteral("c"));

  // The selection is the default answer; Cancel does nothing; F3 with nothing searched asks.
  Box ask(EditorKind::Text, QStringLiteral("pick me"));
  ask.Select(5, 2);
  // No answer is scripted, so the question this key raises is cancelled after its preset has been
  // recorded.
  ask.Key(Qt::Key_F3);
  EXPECT_EQ(ask.asked, QStringList{"Find|Find What?|me"});
  EXPECT_EQ(ask.Text(), QStringLiteral("pick me"));

  // The test-set editors share their search; each text editor has its own.
  Box ts1(EditorKind::TestSet, QStringLiteral("a b"));
  ts1.answers = {QStringLiteral("b")};
  ts1.Key(Qt::Key_F, Qt::ControlModifier);
  QPlainTextEdit other;
  other.setPlainText(QStringLiteral("b"));
  // Built directly and not through a Box, whose constructor would clear the very search state this
  // check is about.
  EditingAids shared(&other, EditorKind::TestSet);
  EXPECT_EQ(shared.Find().SearchText, QStringLiteral("b"));
  EditingAids own(&other, EditorKind::Text);
  EXPECT_TRUE(own.Find().SearchText.isEmpty());
}

TEST(EditingAidsWords, TheWordUnderTheCaret) {
  struct Case {
    EditorKind kind;
    const char* text;
    int caretPos;  // 1-based
    const char* selected;
  };
  // Position 9 lies inside Invoices. The test-set editor takes the dollar signs along, the text
  // editor leaves them out. A single letter between blanks selects nothing, a position just past
  // the end selects the last word, and underscore, hyphen and digit count as parts of a test-set
  // word.
  for (const Case& c : {Case{EditorKind::TestSet, "from $Invoices$ x", 9, "$Invoices$"},
                        Case{EditorKind::Text, "from $Invoices$ x", 9, "Invoices"},
                        Case{EditorKind::TestSet, "a b c", 3, ""}, Case{EditorKind::Text, "end word", 9, "word"},
                        Case{EditorKind::TestSet, "my_var-2 = 1", 4, "my_var-2"}}) {
    Box b(c.kind, L(c.text));
    // The caret is put at the start so that the selection can only come from the position passed
    // in the next call.
    b.Select(0, 0);
    b.aids->SelectWordAtCaret(c.caretPos);
    EXPECT_EQ(b.Selected(), L(c.selected)) << c.text;
  }
  // A double-click in the box selects the same way.
  for (const EditorKind kind : {EditorKind::TestSet, EditorKind::Text}) {
    Box b(kind, QStringLiteral("from $Invoices$ x"));
    // The box needs a size and has to be shown, so that the text is laid out and cursorRect gives
    // a usable point.
    b.txt.resize(400, 200);
    b.txt.show();
    QTextCursor at = b.txt.textCursor();
    at.setPosition(9);
    // Offset 9 is in the middle of Invoices. cursorRect answers in viewport coordinates, which the
    // mouse event below needs.
    const QPoint p = b.txt.cursorRect(at).center();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(p), b.txt.viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    // A scroll area gets its mouse events through its viewport, so the event goes there and not to
    // the edit box.
    QApplication::sendEvent(b.txt.viewport(), &dbl);
    EXPECT_EQ(b.Selected(), kind == EditorKind::TestSet ? QStringLiteral("$Invoices$") : QStringLiteral("Invoices"));
  }
  // F2 at the very end selects the last word.
  Box f2(EditorKind::Text, QStringLiteral("ends with word"));
  f2.Select(14, 0);
  f2.Key(Qt::Key_F2);
  EXPECT_EQ(f2.Selected(), QStringLiteral("word"));
}

}  // namespace

// The program's own Find box (no answers scripted): it hints at the "old/new" form in grey, and
// what is typed there is searched as with any answer.
TEST(EditingAidsFind, TheFindBoxHintsAtReplacing) {
  // askText is left as the constructor set it, so the real dialog appears; only the beep is
  // silenced.
  QPlainTextEdit txt;
  txt.setPlainText(QStringLiteral("one two"));
  EditingAids aids(&txt, EditorKind::Text);
  aids.beep = [] {};
  txt.show();
  QString hint, label;
  bool wideEnough = false;
  // ShowFindDialog blocks until the dialog closes. The timer is therefore set beforehand and fires
  // inside the dialog's own event loop, where it can read the box, fill it in and accept it.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!box) return;
    label = box->labelText();
    if (auto* edit = box->findChild<QLineEdit*>()) {
      hint = edit->placeholderText();
      // Measured with the edit's own font, as the width of the hint depends on the platform.
      wideEnough = edit->minimumWidth() > edit->fontMetrics().horizontalAdvance(hint);
    }
    box->setTextValue(QStringLiteral("two/2"));
    box->accept();
  });
  aids.ShowFindDialog();
  EXPECT_EQ(label, QStringLiteral("Find What?"));
  EXPECT_TRUE(hint.contains(QLatin1String("old/new")) && hint.contains(QLatin1String("F6"))) << hint.toStdString();
  EXPECT_TRUE(wideEnough) << "the hint is cut short";
  EXPECT_EQ(aids.Find().SearchText, QStringLiteral("two"));
  EXPECT_EQ(aids.Find().ReplacementText, QStringLiteral("2"));
  // Accepting the dialog also runs the search: two is selected, but not yet replaced by 2.
  EXPECT_EQ(txt.textCursor().selectedText(), QStringLiteral("two"));
}
