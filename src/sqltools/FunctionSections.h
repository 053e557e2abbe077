#pragma once
// The function lists of the criteria builder: one section of the program data file per SQL
// dialect ("JETfunctions", "MYSQLfunctions", "MSSQLfunctions", "ORACLEfunctions",
// "DB2functions"). A line that does not begin with "=" names a category; a line
// "=Name(param1,param2)|Description" lists a function under the category above it. A function
// whose name begins with "-" is kept out of the list.

#include <QString>

#include <vector>

namespace tl {

struct FunctionEntry {
  QString entry;        // as listed and inserted: "Left(string,length)"
  QString description;  // the tool tip
};

struct FunctionCategory {
  QString name;
  std::vector<FunctionEntry> functions;
};

// The section a back-end's dbType reads (letter case ignored); every other type reads
// "JETfunctions".
QString FunctionSectionName(const QString& dbType);

// The categories of a section's text in order; function lines above the first category are
// never shown.
std::vector<FunctionCategory> ParseFunctionSection(const QString& sectionText);

// The listed form of one function line (without its leading "="): name, "(", at most eight
// non-empty parameters joined by ",", ")"; a line without "(" is listed as written up to "|".
FunctionEntry ParseFunctionLine(const QString& line);

// The categories of the back-end's section in the program data file; none when the file or the
// section is missing.
std::vector<FunctionCategory> ReadFunctionSection(const QString& dataFile, const QString& dbType);

}  // namespace tl
