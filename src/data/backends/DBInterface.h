#pragma once
// The back-end interface: what every kind of database server answers so that the rest of the
// program can stay in its one Access-flavoured SQL dialect. The connection registry
// (DBIConnections.h) creates one back-end per registered connection and hands it out; data-access
// routines, the table object and the analyses call its members to translate statements, open
// recordsets with the right cursor, name column types, quote literals and filter the catalogue.
//
// clsDBInterface is never instantiated by itself. Where the back-ends differ by a value rather
// than by code (literal delimiters, type names, column types, cursor tables, catalogue filters,
// the optional members offered ...) its own bodies look the answer up in the back-end's profile
// (BackEndProfiles.h); a back-end overrides a member only where its answer takes code. The
// neutral profile is the behaviour of a back-end that has none of its own (statements passed
// through, "'" around every literal, names of 60 characters ...). Each concrete back-end sets
// its fixed dbType label and its profile at creation.
//
// Failures of a member's own work (opening, executing, renaming) come back through its result
// and the process-wide LastErrorText / LastErrorNumber (DataAccess.h); nothing throws.

#include "data/ado/Ado.h"
#include "data/access/SchemaQualify.h"
#include "shared/Variant.h"

#include <QString>

#include <memory>

namespace tl {

// Number of slots of a translation result: element 0 holds the count n (1 to 10) of statements,
// elements 1..n the statements in the order they run, the rest Empty.
inline constexpr int kTranslationSlots = 11;

// The back-ends whose profiles the interface's bodies answer from (BackEndProfiles.h).
enum class BackEndKind { Neutral, Jet, Excel, MSSQL, MySQL, Oracle, DB2 };

class clsDBInterface {
 public:
  virtual ~clsDBInterface();

  // The back-end's fixed label: "JET", "MSSQL", "MySQL", "EXCEL", "ORACLE", "DB2" (empty for the
  // neutral interface). Callers branch on it with exact comparison, letter case included.
  const QString dbType;

  // True when the back-end offers the optional member of that exact name: "tlIIF",
  // "tlRandomize" or "tlAccumulate". Callers ask before calling one and otherwise use their own way.
  virtual bool bCanDo(const QString& Cmd) const;

  // Called once by the registry, after the connection's entry and its properties are in place:
  // keeps the connection, makes the qualifier object and reads the database's "SchemaQualifier"
  // property, which then holds for the object's life.
  virtual void Init(const std::shared_ptr<ado::Connection>& oCon);

  // A provider property of the connection by the program's short name; Empty text where the
  // back-end has none. SetProperty swallows every error.
  virtual Variant GetProperty(const QString& propName);
  virtual void SetProperty(const QString& propName, const Variant& propValue);

  // Creates oTbl (name and columns in order) with this server's column types through svExecSQL;
  // False with the last error set when the statement fails.
  virtual bool CreateTable(const ado::CatalogTable& oTbl);

  // Renames a table. The result is reported only through LastErrorNumber (0 on success) and
  // LastErrorText.
  virtual void RenameTable(const QString& oldName, const QString& newName);

  // Translates sSQL and opens its first statement with the cursor settings of the recordset kind
  // rsType: "ReadOnlyClient", "ReadOnly", "ForwardReadOnly", "ReadWrite" or "BatchUpdate"
  // (compared exactly; any other name is shown as a message and opened as "ReadOnlyClient").
  // Null on failure, with LastErrorNumber and LastErrorText set. The neutral body only logs and
  // answers null with LastErrorNumber 0.
  virtual std::shared_ptr<ado::Recordset> OpenRecordset(const QString& sSQL, const QString& rsType);

  // Element 1 of TranslateSQL(sSQL).
  virtual QString TranslateSQLScalar(const QString& sSQL);

  // The statements that carry out sSQL on this server, kTranslationSlots elements (see above).
  // Every back-end qualifies table names with the schema qualifier when one is set.
  virtual CountFirstArray TranslateSQL(const QString& sSQL);

  // An expression concatenating the SQL expressions c1 and c2 in the server's syntax.
  virtual QString ConcatSQL(const QString& c1, const QString& c2);

  // Optional members (see bCanDo). tlIIF: a conditional expression in the server's syntax.
  // tlRandomize / tlAccumulate: fill a new column on the server; True when done there.
  virtual QString tlIIF(const QString& sCond, const QString& sTrue, const QString& sFalse);
  virtual bool tlRandomize(const QString& TableName, const QString& NewColumnName, int nDecs, bool bRowNumbers);
  virtual bool tlAccumulate(const QString& TableName, const QString& CumField, const QString& OrderField,
                            const QString& NewColumnName, int nDecs);

  // Longest table name the program creates here; result-table names are cut to it.
  virtual int MaxTableNameLength() const;

  // The delimiter written on both sides of a literal of that ADO type; empty for bare types.
  virtual QString FieldSeparator(int FieldType) const;

  // The server's name for a type name as the program writes it (without size); unknown names
  // come back unchanged.
  virtual QString MapSQLDataType(const QString& colType) const;

  // The DDL type, with size, of an existing column, for CREATE TABLE here. An unlisted type is
  // shown as a warning and becomes a text column.
  virtual QString GetSQLDataType(const ado::FieldInfo& oCol);

  // The average of the column oCol (operand: its name as the statement writes it). Avg(operand)
  // here, which the working database keeps at a decimal column's scale, rounded half to even by
  // the decimal value; a server whose own average of a decimal column differs gives an
  // expression of that result, declared as the working database declares it.
  virtual QString AverageSQL(const QString& operand, const ado::FieldInfo& oCol) const;

  // Rows of the open recordset oRs, which selects from Table with the condition Where; -1 for
  // no recordset.
  virtual long long recordCount(const std::shared_ptr<ado::Recordset>& oRs, const QString& Table,
                                const QString& Where);

  // Whether views / procedures are listed from the catalogue's tables (picked out with the
  // filters) rather than from the catalogue's own views / procedures.
  virtual bool bGetViewsFromTables() const;
  virtual bool bGetProcsFromTables() const;

  // Whether a catalogue object is listed as a view, a procedure, a user table. A null object is
  // never listed.
  virtual bool FilterViewType(const ado::CatalogTable* vw) const;
  virtual bool FilterProcType(const ado::CatalogTable* proc) const;
  virtual bool FilterTableType(const ado::CatalogTable* tbl) const;

  // The name of the database on the server.
  virtual QString DatabaseName();

  // When the object was last changed / created: a date, or Empty where the server does not tell.
  // bMandatory: the caller wants the date even at the cost of a query (the table lists pass
  // false). The defaults below are the ones every caller sees, as calls go through this class.
  virtual Variant TableDateModified(const ado::CatalogTable& tbl, bool bMandatory = true);
  virtual Variant TableDateCreated(const ado::CatalogTable& tbl, bool bMandatory = true);
  virtual Variant ViewDateModified(const ado::CatalogTable& tbl, bool bMandatory = true);
  virtual Variant ViewDateCreated(const ado::CatalogTable& tbl, bool bMandatory = true);
  virtual Variant ProcDateModified(const ado::CatalogTable& tbl, bool bMandatory = true);
  virtual Variant ProcDateCreated(const ado::CatalogTable& tbl, bool bMandatory = true);

  // The connection given to Init (null before).
  const std::shared_ptr<ado::Connection>& Connection() const { return oConn_; }
  // The schema qualifier read by Init; empty when none is set.
  const QString& SchemaQualifier() const { return schemaQualifier_; }
  // Another qualifier for this connection alone (a test of a value not stored yet).
  void SetSchemaQualifier(const QString& qualifier) { schemaQualifier_ = qualifier; }

 protected:
  // A back-end labelled type with the neutral profile.
  explicit clsDBInterface(QString type = QString());
  clsDBInterface(QString type, BackEndKind kind);

  // sSQL with its table names qualified when a schema qualifier is set (and Init has run).
  QString QualifiedSQL(const QString& sSQL) const;

  // The translation result holding the one statement sSQL, qualified when a schema qualifier is
  // set: what every back-end without rewriting rules answers.
  CountFirstArray SingleStatement(const QString& sSQL) const;

  // The translation result holding the one statement sSQL as it is.
  static CountFirstArray OneStatement(const QString& sSQL);

  // The catalogue's rename of a table, logged with logText; the result goes to LastErrorNumber
  // (0 on success) and LastErrorText.
  void RenameInCatalogue(const QString& oldName, const QString& newName, const QString& logText);

  // "clsDBInterface:" + dbType + " " + text, to the SQL log.
  void LogLine(const QString& text) const;

  std::shared_ptr<ado::Connection> oConn_;
  std::unique_ptr<clsSQL> oSQL_;
  QString schemaQualifier_;

 private:
  BackEndKind kind_;
};

// An object with nothing but the neutral behaviour (dbType empty). No connection gets one; it
// lets the inherited behaviour be checked on its own.
std::unique_ptr<clsDBInterface> MakeNeutralDBInterface();

}  // namespace tl
