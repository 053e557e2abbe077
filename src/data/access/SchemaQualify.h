#pragma once
// Putting a default schema in front of the bracketed table names of a statement, for servers
// where the connecting user's default schema is not the one holding the tables. Every back-end
// runs its translated statements through it when the database's "SchemaQualifier" property is set.

#include <QString>

namespace tl {

// Stateless; each back-end keeps its own instance, and any number may exist.
class clsSQL {
 public:
  // Prefixes "[sSchema]." to the bracketed name after the first occurrence (letter case ignored)
  // of each of " from [", " into [", " to [", " join [", "update [", "table [", "view [" and
  // "ON [", taken in that order, unless that name already carries a prefix. Only the first
  // occurrence of each is looked at: a second join or the FROM of a sub-query stays as written.
  // A CR LF counts as a blank before a keyword at the start of a line; a bare LF does not.
  //
  // Text inside '...' and "..." literals is never matched and never changed; a keyword may still
  // match inside a longer word or a bracketed name. An empty schema returns the statement
  // unchanged (an empty prefix "[]." would break the statement).
  QString QualifyTableNamesWithSchema(const QString& sSQL, const QString& sSchema) const;
};

}  // namespace tl
