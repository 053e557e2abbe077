#pragma once
// What the test-set engine's statements share: names put into SQL as text literals that no
// apostrophe can end early, and the report of a recordset that could not be opened.

#include <QString>

#include <memory>

namespace tl {

namespace ado {
class Connection;
}

// A text literal of the program's dialect: between apostrophes, every inner apostrophe doubled.
QString TestSetText(const QString& value);

// The critical message 613 "Error: " followed by the last data-access error text.
void ShowDataAccessError();

// The stored [Code] of a test set named by category and name; "" when there is none. A failed
// query shows ShowDataAccessError.
QString StoredTestSetText(const std::shared_ptr<ado::Connection>& tConn, const QString& category, const QString& name);

}  // namespace tl
