#include "data/backends/BackEndProfiles.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace tl::backendprofiles {

namespace {

using serverdialect::CursorChoice;

// ---------------------------------------------------------------------------------------------
// Cursors

const CursorChoice kStaticClientReadOnly{ado::adOpenStatic, ado::adUseClient, ado::adLockReadOnly,
                                         "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockReadOnly"};
const CursorChoice kStaticServerReadOnly{ado::adOpenStatic, ado::adUseServer, ado::adLockReadOnly,
                                         "CursorType=adOpenStatic CursorLocation=adUseServer LockType=adLockReadOnly"};
const CursorChoice kForwardServerReadOnly{ado::adOpenForwardOnly, ado::adUseServer, ado::adLockReadOnly,
                                          "CursorType=adOpenForwardOnly CursorLocation=adUseServer LockType=adLockReadOnly"};
const CursorChoice kStaticClientOptimistic{ado::adOpenStatic, ado::adUseClient, ado::adLockOptimistic,
                                           "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockOptimistic"};
const CursorChoice kStaticServerOptimistic{ado::adOpenStatic, ado::adUseServer, ado::adLockOptimistic,
                                           "CursorType=adOpenStatic CursorLocation=adUseServer LockType=adLockOptimistic"};
const CursorChoice kStaticClientBatch{ado::adOpenStatic, ado::adUseClient, ado::adLockBatchOptimistic,
                                      "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adLockBatchOptimistic"};
// The same row, spelt "adBatchLockOptimistic" as the SQL log has always shown it for workbooks
// and DB2 servers.
const CursorChoice kStaticClientBatchAsLogged{ado::adOpenStatic, ado::adUseClient, ado::adLockBatchOptimistic,
                                              "CursorType=adOpenStatic CursorLocation=adUseClient LockType=adBatchLockOptimistic"};

//                               ReadOnlyClient          ReadOnly                 ForwardReadOnly          ReadWrite                 BatchUpdate
// File databases read on the server side and write there; workbooks the same.
const CursorTable kJetCursors{   &kStaticClientReadOnly, &kStaticServerReadOnly,  &kStaticServerReadOnly,  &kStaticServerOptimistic, &kStaticClientBatch};
const CursorTable kExcelCursors{ &kStaticClientReadOnly, &kStaticServerReadOnly,  &kStaticServerReadOnly,  &kStaticServerOptimistic, &kStaticClientBatchAsLogged};
// Even "ForwardReadOnly" gets the static client-side cursor on SQL Server and DB2.
const CursorTable kMssqlCursors{ &kStaticClientReadOnly, &kStaticClientReadOnly,  &kStaticClientReadOnly,  &kStaticClientOptimistic, &kStaticClientBatch};
const CursorTable kMySqlCursors{ &kStaticClientReadOnly, &kStaticClientReadOnly,  &kForwardServerReadOnly, &kStaticClientOptimistic, &kStaticClientBatch};
// "ReadOnly" streams too on Oracle (its row counts are asked of the server).
const CursorTable kOracleCursors{&kStaticClientReadOnly, &kForwardServerReadOnly, &kForwardServerReadOnly, &kStaticClientOptimistic, &kStaticClientBatch};
const CursorTable kDB2Cursors{   &kStaticClientReadOnly, &kStaticClientReadOnly,  &kStaticClientReadOnly,  &kStaticClientOptimistic, &kStaticClientBatchAsLogged};

// ---------------------------------------------------------------------------------------------
// Profiles, in the order of BackEndKind

// The servers quote dates and every text, the fixed-width wide text their CHAR columns come back
// as included: bare, a date would be read as a subtraction and a code such as 007 compared as
// the number 7.
constexpr LiteralDelimiters kServerLiterals{"'", "'", "'", "'", ""};

const Profile kProfiles[] = {
    // Neutral: "'" around every literal, nothing opened, every view listed.
    {{nullptr}, Concatenation::Ampersand, Conditional::None, 60, {"'", "'", "'", "'", "'"}, nullptr,
     RowCount::FromRecordset, false, nullptr, "TABLE", false, "VarChar(50)"},
    // JET: dates between "#"; time and timestamp codes, which the program never writes as
    // literals, bare. The catalogue filters are its own (DBInterfaceJET.cpp).
    {{"tlIIF", nullptr}, Concatenation::Ampersand, Conditional::Iif, 60, {"#", "", "'", "'", ""}, &kJetCursors,
     RowCount::FromRecordset, false, nullptr, "TABLE", true, "VarChar(50)"},
    // EXCEL: texts and dates between double quotes (sheets never report adWChar, adDBTime or
    // adDBTimeStamp); 30 characters, the workbook's limit on sheet names; the worksheets are
    // the catalogue's "SYSTEM TABLE" entries. A workbook has no current catalog, so its name is
    // empty.
    {{"tlIIF", nullptr}, Concatenation::Ampersand, Conditional::Iif, 30, {"\"", "", "\"", "", ""}, &kExcelCursors,
     RowCount::FromRecordset, false, nullptr, "SYSTEM TABLE", true, "Char(1)"},
    // MSSQL: the concatenation is its own (DBInterfaceMSSQL.cpp).
    {{"tlIIF", nullptr}, Concatenation::Ampersand, Conditional::Iif, 60, kServerLiterals, &kMssqlCursors,
     RowCount::FromRecordset, true, "VIEW", "TABLE", true, "VarChar(51)"},
    // MySQL: the database's name is asked of the server (DBInterfaceMySQL.cpp).
    {{"tlRandomize", "tlAccumulate", "tlIIF", nullptr}, Concatenation::ConcatCall, Conditional::If, 60,
     kServerLiterals, &kMySqlCursors, RowCount::AskServer, true, "VIEW", "TABLE", false, "VARCHAR(50)"},
    // ORACLE: views and tables are also looked up among the user's own (DBInterfaceOracle.cpp).
    {{"tlIIF", nullptr}, Concatenation::ConcatCall, Conditional::CaseWhen, 60, kServerLiterals, &kOracleCursors,
     RowCount::AskServer, true, "VIEW", "TABLE", true, "VARCHAR2(50)"},
    // DB2: no statement reaches the server to filter the catalogue.
    {{"tlIIF", nullptr}, Concatenation::ConcatCall, Conditional::CaseWhen, 60, kServerLiterals, &kDB2Cursors,
     RowCount::AskServerLogged, true, "VIEW", "TABLE", true, "VARCHAR(50)"},
};
static_assert(std::size(kProfiles) == static_cast<size_t>(BackEndKind::DB2) + 1);

// ---------------------------------------------------------------------------------------------
// Type names as the program writes them (upper case), by back-end in the order of BackEndKind;
// null: the name is the server's own and passes as written. The servers have no type of Jet's
// names CURRENCY and BYTE: passed on, they would fail the statement or not hold numbers.

struct TypeNameRow {
  const char* name;
  std::array<const char*, 7> server;
};

const TypeNameRow kTypeNames[] = {
    //              Neutral  JET         EXCEL       MSSQL           MySQL               ORACLE          DB2
    {"DECIMAL",   {nullptr, nullptr,    nullptr,    nullptr,        nullptr,            "NUMBER",       "NUMERIC"}},
    {"TEXT",      {nullptr, nullptr,    nullptr,    "VARCHAR",      "VARCHAR",          "VARCHAR2",     "VARCHAR"}},
    {"CHARACTER", {nullptr, nullptr,    nullptr,    "VARCHAR",      "VARCHAR",          "VARCHAR2",     "VARCHAR"}},
    // SQL Server below version 9 has TEXT instead (DBInterfaceMSSQL.cpp).
    {"MEMO",      {nullptr, nullptr,    nullptr,    "VARCHAR(max)", "TEXT",             "CLOB",         "CLOB"}},
    {"DATETIME",  {nullptr, nullptr,    nullptr,    nullptr,        nullptr,            "DATE",         "TIMESTAMP"}},
    {"DATE",      {nullptr, "DATETIME", "DATETIME", "DATETIME",     "DATETIME",         nullptr,        "TIMESTAMP"}},
    {"COUNTER",   {nullptr, "INTEGER",  "INTEGER",  "INTEGER",      "INTEGER",          "INTEGER",      "INTEGER"}},
    // The ODBC provider reads MySQL's DECIMAL(19,4) back as Currency.
    {"CURRENCY",  {nullptr, nullptr,    nullptr,    "MONEY",        "DECIMAL(19,4)",    "NUMBER(19,4)", "DECIMAL(19,4)"}},
    {"BYTE",      {nullptr, nullptr,    nullptr,    "TINYINT",      "TINYINT UNSIGNED", "NUMBER(3)",    "SMALLINT"}},
    {"BIGINT",    {nullptr, nullptr,    nullptr,    nullptr,        nullptr,            "NUMBER(19)",   nullptr}},
};

// ---------------------------------------------------------------------------------------------
// Column types for CREATE TABLE, by ADO type; empty: not listed (a warning, then the profile's
// unknownColumnType). Workbooks make every column "Char(1)" (DBInterfaceExcel.cpp); SQL
// Server's long texts and binaries follow its version (DBInterfaceMSSQL.cpp).
//
// %size is the column's defined size. %digits is "precision,scale" as the column reports them;
// %digits28 takes 28, the widest the program's own engine keeps, for a precision not reported
// (0 would be refused); %digits38 and %digits31 keep the precision within 1 to 38 (Oracle) or
// 1 to 31 (DB2), the widest for one not reported, and a scale of 38 or more becomes 0 (DB2
// also keeps the scale within 0 to the precision). Copies of the integer, currency and decimal
// types must stay numbers that sum and sort as such, so each server has a numeric type for them.

struct ColumnTypeRow {
  DataTypeEnum type;
  std::array<const char*, 6> server;
};

enum ColumnTypeColumn { kNeutralColumn, kJetColumn, kMssqlColumn, kMySqlColumn, kOracleColumn, kDB2Column };

const ColumnTypeRow kColumnTypes[] = {
    //                   Neutral             JET                   MSSQL                 MySQL                 ORACLE               DB2
    {adInteger,         {"Integer",          "Integer",            "Integer",            "INTEGER",            "INTEGER",           "INTEGER"}},
    {adUnsignedInt,     {"Integer",          "Integer",            "Integer",            "INTEGER",            "INTEGER",           "INTEGER"}},
    {adSmallInt,        {"",                 "Integer",            "Integer",            "SMALLINT",           "NUMBER(5)",         "SMALLINT"}},
    {adUnsignedSmallInt,{"",                 "",                   "Integer",            "SMALLINT UNSIGNED",  "",                  ""}},
    // SQL Server's tinyint has no sign.
    {adTinyInt,         {"",                 "",                   "SmallInt",           "TINYINT",            "NUMBER(3)",         "SMALLINT"}},
    {adUnsignedTinyInt, {"",                 "Byte",               "TinyInt",            "TINYINT UNSIGNED",   "NUMBER(3)",         "SMALLINT"}},
    {adBigInt,          {"",                 "BigInt",             "BigInt",             "BIGINT",             "NUMBER(19)",        "BIGINT"}},
    {adUnsignedBigInt,  {"",                 "",                   "Decimal(20,0)",      "BIGINT UNSIGNED",    "",                  ""}},
    // SQL Server has no Boolean type.
    {adBoolean,         {"Boolean",          "Boolean",            "Bit",                "BOOL",               "INTEGER",           "INTEGER"}},
    {adSingle,          {"DOUBLE",           "DOUBLE",             "Float",              "DOUBLE",             "FLOAT",             "FLOAT"}},
    {adDouble,          {"DOUBLE",           "DOUBLE",             "Float",              "DOUBLE",             "FLOAT",             "FLOAT"}},
    {adCurrency,        {"",                 "Currency",           "Money",              "DECIMAL(19,4)",      "NUMBER(19,4)",      "DECIMAL(19,4)"}},
    {adNumeric,         {"Numeric(%digits)", "Numeric(%digits)",   "Numeric(%digits28)", "DECIMAL(%digits28)", "NUMBER(%digits38)", "NUMERIC(%digits31)"}},
    {adDecimal,         {"",                 "Numeric(%digits28)", "Decimal(%digits28)", "DECIMAL(%digits28)", "NUMBER(%digits38)", "NUMERIC(%digits31)"}},
    {adDate,            {"DateTime",         "DateTime",           "DateTime",           "DATETIME",           "DATE",              "TIMESTAMP"}},
    {adDBDate,          {"",                 "DateTime",           "DateTime",           "DATETIME",           "DATE",              "TIMESTAMP"}},
    {adDBTime,          {"",                 "DateTime",           "DateTime",           "DATETIME",           "DATE",              "TIMESTAMP"}},
    {adDBTimeStamp,     {"",                 "DateTime",           "DateTime",           "DATETIME",           "DATE",              "TIMESTAMP"}},
    {adChar,            {"Char(%size)",      "Char(%size)",        "Char(%size)",        "Char(%size)",        "Char(%size)",       "Char(%size)"}},
    {adWChar,           {"",                 "Char(%size)",        "Char(%size)",        "Char(%size)",        "Char(%size)",       "Char(%size)"}},
    {adVarChar,         {"",                 "VarChar(%size)",     "VarChar(%size)",     "VARCHAR(%size)",     "VARCHAR2(%size)",   "VARCHAR(%size)"}},
    {adVarWChar,        {"VarChar(%size)",   "VarChar(%size)",     "VarChar(%size)",     "VARCHAR(%size)",     "VARCHAR2(%size)",   "VARCHAR(%size)"}},
    {adLongVarChar,     {"",                 "MEMO",               "",                   "TEXT",               "CLOB",              "CLOB"}},
    {adLongVarWChar,    {"MEMO",             "MEMO",               "",                   "TEXT",               "CLOB",              "CLOB"}},
};

// A date column declared DATE (days only, IsDayDateColumn) by back-end in the order of
// kColumnTypes; null: the back-end's row above. The working database's Jet names DATE a date
// with a time of day, so a day column there is written DBDate; SQL Server before 2008 has no
// day type, so a copy there stays DateTime.
const std::array<const char*, 6> kDayDateTypes = {nullptr, "DBDate", nullptr, "DATE", "DATE", "DATE"};

int ColumnTypeColumnOf(BackEndKind kind) {
  switch (kind) {
    case BackEndKind::Neutral:
      return kNeutralColumn;
    case BackEndKind::Jet:
      return kJetColumn;
    case BackEndKind::MSSQL:
      return kMssqlColumn;
    case BackEndKind::MySQL:
      return kMySqlColumn;
    case BackEndKind::Oracle:
      return kOracleColumn;
    case BackEndKind::DB2:
      return kDB2Column;
    case BackEndKind::Excel:
      break;
  }
  return -1;
}

// "precision,scale" of oCol after the rule of the %digits placeholder with that suffix (0 for
// none).
QString NumericDigits(const ado::FieldInfo& oCol, int rule) {
  int p = oCol.precision;
  int s = oCol.numericScale;
  if (rule == 28) {
    if (p <= 0) p = 28;
  } else if (rule == 38 || rule == 31) {
    if (p > rule || p <= 0) p = rule;
    if (s >= 38) s = 0;
    if (rule == 31) s = std::clamp(s, 0, p);
  }
  return QStringLiteral("%1,%2").arg(p).arg(s);
}

QString ExpandColumnType(const char* cell, const ado::FieldInfo& oCol) {
  QString out = QString::fromLatin1(cell);
  out.replace(QLatin1String("%size"), QString::number(oCol.definedSize));
  const qsizetype at = out.indexOf(QLatin1String("%digits"));
  if (at >= 0) {
    const qsizetype from = at + 7;
    qsizetype end = from;
    while (end < out.size() && out[end].isDigit()) ++end;
    out.replace(at, end - at, NumericDigits(oCol, out.mid(from, end - from).toInt()));
  }
  return out;
}

}  // namespace

const Profile& ProfileOf(BackEndKind kind) { return kProfiles[static_cast<int>(kind)]; }

const CursorChoice* CursorFor(const CursorTable& table, const QString& rsType) {
  if (rsType == QLatin1String("ReadOnlyClient")) return table.readOnlyClient;
  if (rsType == QLatin1String("ReadOnly")) return table.readOnly;
  if (rsType == QLatin1String("ForwardReadOnly")) return table.forwardReadOnly;
  if (rsType == QLatin1String("ReadWrite")) return table.readWrite;
  if (rsType == QLatin1String("BatchUpdate")) return table.batchUpdate;
  return nullptr;
}

const char* TypeNameFor(BackEndKind kind, const QString& colType) {
  const QString upper = colType.toUpper();
  for (const TypeNameRow& row : kTypeNames)
    if (upper == QLatin1String(row.name)) return row.server[static_cast<size_t>(kind)];
  return nullptr;
}

QString ColumnTypeFor(BackEndKind kind, const ado::FieldInfo& oCol) {
  const int column = ColumnTypeColumnOf(kind);
  if (column < 0) return QString();
  if (ado::IsDayDateColumn(oCol))
    if (const char* day = kDayDateTypes[static_cast<size_t>(column)]) return QString::fromLatin1(day);
  for (const ColumnTypeRow& row : kColumnTypes)
    if (row.type == oCol.type) return ExpandColumnType(row.server[static_cast<size_t>(column)], oCol);
  return QString();
}

}  // namespace tl::backendprofiles
