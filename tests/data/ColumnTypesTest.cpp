/*
 * Pins down how a column's ADO type number, or a type name given as text, is turned into a column
 * class (N, D or C), a type for new tables, a display name and a column clause for a table script.
 * Four of the lookups run over one shared table of type numbers, and the other tests carry their
 * own cases for odd input kinds, type names and script clauses. The tests share only that constant
 * table, so they can run in any order. Inputs and results travel as Variants, which is why several
 * checks look at the kind of a result as well as its value.
 */
#include "data/access/ColumnTypes.h"

#include "data/ado/AdoTypes.h"

#include <gtest/gtest.h>

#include <vector>

using tl::Variant;

namespace {

struct TypeRow {
  int number;
  const char* columnClass;
  // Differs from number where a type is replaced in a new table: 129, 130 and 200 all become 202,
  // while 16 and 20 become 3.
  int newTableType;
  // Expected from both naming functions. A number can have its own class and still get the
  // fallback text: 20 is adBigInt in the enum and has class N, yet its name here is "Type_20".
  const char* displayName;
};

// Every type number with its own behaviour, plus neighbours that must fall to the defaults.
const std::vector<TypeRow> kRows = {
    {2, "N", 2, "adSmallInt"},       {3, "N", 3, "adInteger"},          {4, "N", 4, "adSingle"},
    {5, "N", 5, "adDouble"},         {6, "N", 6, "adCurrency"},         {7, "D", 7, "adDate"},
    {11, "C", 11, "adBoolean"},      {14, "N", 14, "adDecimal"},        {16, "N", 3, "adTinyInt"},
    {17, "N", 17, "adUnsignedTinyInt"}, {18, "N", 18, "Type_18"},       {19, "N", 19, "Type_19"},
    {20, "N", 3, "Type_20"},         {21, "N", 21, "Type_21"},          {72, "C", 72, "adGUID"},
    {128, "C", 128, "adBinary"},     {129, "C", 202, "adChar"},         {130, "C", 202, "adWChar"},
    {131, "N", 131, "adNumeric"},    {133, "D", 7, "Type_133"},         {134, "D", 134, "Type_134"},
    {135, "D", 7, "adDBTimeStamp"},  {139, "C", 14, "adVarNumeric"},    {200, "C", 202, "adVarChar"},
    {201, "C", 203, "adLongVarChar"}, {202, "C", 202, "adVarWChar"},    {203, "C", 203, "adLongVarWChar"},
    {204, "C", 204, "adVarBinary"},  {205, "C", 205, "adLongVarBinary"},
    // Unlisted numbers: class C, number kept, "Type_" + number.
    {0, "C", 0, "Type_0"},           {1, "C", 1, "Type_1"},             {8, "C", 8, "Type_8"},
    {12, "C", 12, "Type_12"},        {132, "C", 132, "Type_132"},       {136, "C", 136, "Type_136"},
    {999, "C", 999, "Type_999"},     {-1, "C", -1, "Type_-1"},
};

TEST(ColumnTypes, TableOfTypes) {
  for (const TypeRow& r : kRows) {
    // EXPECT checks carry on after a failure, so the trace is what ties a message to its row.
    SCOPED_TRACE(r.number);
    const Variant type(r.number);
    EXPECT_EQ(tl::svColumnClass(type).ToString(), QString::fromLatin1(r.columnClass));
    EXPECT_EQ(tl::svNewTableType(type).ToLong(), r.newTableType);
    EXPECT_EQ(tl::svADOTypeConstName(type).ToString(), QString::fromLatin1(r.displayName));
    EXPECT_EQ(tl::svADOTypeName(type).ToString(), QString::fromLatin1(r.displayName));
  }
}

TEST(ColumnTypes, EnumHoldsThePublishedNumbers) {
  // Stored files and macros carry these numbers; a renumbering would silently change meanings.
  EXPECT_EQ(tl::adSmallInt, 2);
  EXPECT_EQ(tl::adBoolean, 11);
  EXPECT_EQ(tl::adTinyInt, 16);
  EXPECT_EQ(tl::adBigInt, 20);
  EXPECT_EQ(tl::adGUID, 72);
  EXPECT_EQ(tl::adDBTimeStamp, 135);
  EXPECT_EQ(tl::adVarNumeric, 139);
  EXPECT_EQ(tl::adVarWChar, 202);
  EXPECT_EQ(tl::adLongVarBinary, 205);
}

TEST(ColumnTypes, TypeNumberMayArriveInAnyNumericKind) {
  // Drivers and scripts hand the number over as Integer, Long, Double or numeric text.
  EXPECT_EQ(tl::svColumnClass(Variant(int16_t{7})).ToString(), "D");
  // A Double works as long as it holds a whole number: 135.0 is treated as 135 and gives D.
  EXPECT_EQ(tl::svColumnClass(Variant(135.0)).ToString(), "D");
  EXPECT_EQ(tl::svColumnClass(Variant("131")).ToString(), "N");
  EXPECT_EQ(tl::svColumnClass(Variant(uint8_t{5})).ToString(), "N");
}

TEST(ColumnTypes, NoNumberMeansCharacterData) {
  // 3.5 is numeric but matches no type. Rounding it to 4 or cutting it to 3 would give N, so the
  // expected C shows that neither happens.
  for (const Variant& v : {Variant::Null(), Variant(), Variant("abc"), Variant(3.5)}) {
    SCOPED_TRACE(v.TypeName().toStdString());
    EXPECT_EQ(tl::svColumnClass(v).ToString(), "C");
    EXPECT_EQ(tl::svScriptColumnType(v, 10, 2, 0).ToString(), "");
  }
  // Null adds nothing after the prefix, and 3.5 keeps its fraction instead of being forced to a
  // whole number.
  EXPECT_EQ(tl::svADOTypeConstName(Variant::Null()).ToString(), "Type_");
  EXPECT_EQ(tl::svADOTypeConstName(Variant(3.5)).ToString(), "Type_3.5");
}

TEST(ColumnTypes, NewTableTypeKinds) {
  // A listed type comes back as a Long whatever kind it arrived in.
  const Variant replaced = tl::svNewTableType(Variant(int16_t{130}));
  // The kind is checked apart from the value, because ToLong alone would not show which kind came
  // back.
  EXPECT_EQ(replaced.Type(), tl::VarType::Long);
  EXPECT_EQ(replaced.ToLong(), 202);
  // The number 2 stays 2, yet the kind still changes from Integer to Long.
  EXPECT_EQ(tl::svNewTableType(Variant(int16_t{2})).Type(), tl::VarType::Long);
  // Anything else comes back exactly as given.
  EXPECT_EQ(tl::svNewTableType(Variant(int16_t{999})), Variant(int16_t{999}));
  EXPECT_EQ(tl::svNewTableType(Variant("77")), Variant("77"));
  EXPECT_TRUE(tl::svNewTableType(Variant::Null()).IsNull());
}

// Words are found inside longer names and in any letter case, so "Decimal(10,2)" is N and
// "TIMESTAMP" is D. Short forms do not count by themselves: "int", "tinyint" and "time" all stay
// C.
TEST(ColumnTypes, TypeNameClass) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"INTEGER", "N"},   {"int", "C"},          {"DateTime", "D"},     {"Float", "N"},
      {"Memo", "C"},      {"", "C"},             {"smallmoney", "N"},   {"smalldatetime", "D"},
      {"datetime2", "D"}, {"tinyint", "C"},      {"real", "C"},         {"bit", "C"},
      {"time", "C"},      {"Decimal(10,2)", "N"}, {"Text(50)", "C"},    {"TIMESTAMP", "D"},
      {"Currency", "N"},  {"double precision", "N"}, {"unsigned", "N"}, {"Numeric", "N"},
      // Number words win over date words in the same name.
      {"date_as_integer", "N"},
  };
  for (const auto& [name, cls] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(tl::svTypeNameClass(Variant(name)).ToString(), QString::fromLatin1(cls));
  }
  EXPECT_EQ(tl::svTypeNameClass(Variant::Null()).ToString(), "C");
}

// Narrower than class N: "Decimal(10,2)" is numeric there but false here. Plain "int" is false
// too, while "int unsigned" is true.
TEST(ColumnTypes, IntegerTypeName) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"BigInt", true},   {"tinyint", false}, {"int", false},     {"INTEGER", true},
      {"SmallInt", true}, {"int unsigned", true}, {"Decimal(10,2)", false}, {"", false},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    const Variant r = tl::svIsIntegerTypeName(Variant(name));
    EXPECT_TRUE(r.IsBool());
    EXPECT_EQ(r.ToBool(), expected);
  }
}

// Text clauses use p alone, as in varchar(50), and double and decimal clauses use both p and s, as
// in decimal(19,4). Integer clauses ignore them: type 3 with p 10 still gives int(11) in dialect
// 0. An empty clause means the type has no script form, as with 72 in both dialects.
TEST(ColumnTypes, ScriptColumnType) {
  struct Case {
    int type;
    int p;
    int s;
    int dialect;
    const char* clause;
  };
  const std::vector<Case> cases = {
      {200, 50, 0, 0, "varchar(50) default NULL"},
      {202, 80, 0, 1, "varchar(80) default NULL"},
      {5, 15, 2, 1, "double(15,2) default NULL"},
      {4, 7, 0, 0, "double(7,0) default NULL"},
      {2, 5, 0, 1, "smallint NOT NULL default '0'"},
      {2, 5, 0, 0, "int(11) NOT NULL default '0'"},
      {72, 16, 0, 0, ""},
      {72, 16, 0, 1, ""},
      {3, 10, 0, 0, "int(11) NOT NULL default '0'"},
      {3, 10, 0, 1, "int NOT NULL default 0"},
      {11, 1, 0, 1, "int NOT NULL default 0"},
      {205, 0, 0, 0, "int(11) NOT NULL default '0'"},
      {17, 3, 0, 0, "tinyint(4) NOT NULL default '0'"},
      {17, 3, 0, 1, "tinyint NOT NULL default '0'"},
      {129, 10, 0, 0, "char(10) default NULL"},
      {130, 4, 0, 1, "char(4) default NULL"},
      {201, 0, 0, 0, "text"},
      {203, 0, 0, 1, "text default NULL"},
      {7, 0, 0, 0, "date default NULL"},
      {135, 0, 0, 1, "date default NULL"},
      {133, 0, 0, 0, ""},
      {6, 19, 4, 0, "decimal(19,4) default NULL"},
      {131, 18, 2, 1, "decimal(18,2) default NULL"},
      {20, 19, 0, 0, ""},
      {3, 10, 0, 2, "int NOT NULL default 0"},  // any dialect but 0 is SQL Server
  };
  for (const Case& c : cases) {
    // The type alone would not identify a case, since type 3 appears with dialects 0, 1 and 2.
    SCOPED_TRACE(testing::Message() << c.type << " dialect " << c.dialect);
    EXPECT_EQ(tl::svScriptColumnType(c.type, c.p, c.s, c.dialect).ToString(), QString::fromLatin1(c.clause));
  }
  // An unset dialect counts as 0; a Null one is not 0.
  EXPECT_EQ(tl::svScriptColumnType(3, 10, 0, Variant()).ToString(), "int(11) NOT NULL default '0'");
  // Null therefore takes the same path as dialects 1 and 2, so a caller wanting the dialect 0
  // clause must pass 0 or leave the value unset.
  EXPECT_EQ(tl::svScriptColumnType(3, 10, 0, Variant::Null()).ToString(), "int NOT NULL default 0");
}

}  // namespace
