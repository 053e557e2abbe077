#pragma once
// The "#include Category:Name(arg1|arg2|...)#" directive of test-set texts: the directive is
// replaced by the code section of the named test set of the same test-set database (the text
// between "Start" + CR LF and CR LF + "End", both with this case), in which "$param[N]$" stands
// for argument N (1 to 32).
//
// Each directive starts with cleared arguments, so a placeholder never takes a value left by an
// earlier directive. Directives inside an included text are expanded in their turn, after its
// placeholders are filled (an argument may pass on an outer argument), at most 16 levels deep:
// a deeper directive is dropped with one message per expansion, so a set that includes itself
// ends. An incomplete directive stops the expansion; it and the rest of the text stay as written.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tl {

namespace ado {
class Connection;
}

inline constexpr int kMaxIncludeDepth = 16;
inline constexpr int kMaxIncludeArgs = 32;
// Once the included texts add up to this many characters (over all levels) further directives
// are dropped with the same message (a set included twice at every level would otherwise double
// the text sixteen times).
inline constexpr qsizetype kMaxExpandedChars = 16 * 1024 * 1024;
// The same for the number of directives expanded (sets of empty code included three times at
// every level would otherwise be looked up 3^16 times).
inline constexpr int kMaxIncludeDirectives = 10000;

// The arguments of the directive being expanded: entries 1 to 32, entry 0 their count.
extern QStringList IncludeArgs;

// The code of (category, name): the whole stored text, or nothing when there is no such set.
using TestSetCodeLookup = std::function<QString(const QString& category, const QString& name)>;

// The code section of a stored text; "" when either mark is missing ("End" is searched after the
// "Start" mark).
QString CodeSection(const QString& storedText);

// Expands every directive of txt with texts from lookup (whole stored texts).
void ExpandTestSetIncludes(const TestSetCodeLookup& lookup, QString& txt);
// The same over the [TestSets] table of a test-set database.
void ExpandTestSetIncludes(const std::shared_ptr<ado::Connection>& tConn, QString& txt);
// The code section of a test set of the database; "" when there is none. A failed query shows
// "Error: " and the data-access error.
QString GetTestSetCode(const std::shared_ptr<ado::Connection>& tConn, const QString& category, const QString& name);
// Replaces every "$param[N]$" (any case) by IncludeArgs entry N, nothing for N outside 1..32.
void SubstituteIncludeArgs(QString& txt);

}  // namespace tl
