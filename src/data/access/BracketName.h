#pragma once
// Table and column names written into statements of the program's dialect.
#include <QString>

namespace tl {

// "[name]" with any "]" inside doubled, as the dialect reads a bracketed name: any name a table
// can have (such as "Vendor's [Main] List") survives the trip into a statement.
QString svBracketName(const QString& name);

}  // namespace tl
