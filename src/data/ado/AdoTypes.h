#pragma once
// The column type vocabulary of the data layer: ADO's published DataTypeEnum numbers. Every
// Field reports its type as one of these, declared column types are mapped onto them, and stored
// files and macros hold them as plain numbers, so the values must never change.
//
// Unscoped on purpose: the numbers are compared, stored and passed as plain integers (inside
// Variants) everywhere, exactly as the ADO constants are.

namespace tl {

enum DataTypeEnum : int {
  adEmpty = 0,
  adSmallInt = 2,          // 16-bit signed
  adInteger = 3,           // 32-bit signed
  adSingle = 4,
  adDouble = 5,
  adCurrency = 6,          // 64-bit integer in units of 1/10000
  adDate = 7,              // OLE date: days since 1899-12-30, time as the fraction
  adBSTR = 8,
  adIDispatch = 9,
  adError = 10,
  adBoolean = 11,
  adVariant = 12,
  adIUnknown = 13,
  adDecimal = 14,
  adTinyInt = 16,          // 8-bit signed
  adUnsignedTinyInt = 17,  // 8-bit unsigned (a Jet "Byte")
  adUnsignedSmallInt = 18,
  adUnsignedInt = 19,
  adBigInt = 20,           // 64-bit signed
  adUnsignedBigInt = 21,
  adFileTime = 64,
  adGUID = 72,
  adBinary = 128,
  adChar = 129,
  adWChar = 130,
  adNumeric = 131,
  adUserDefined = 132,
  adDBDate = 133,          // date without time of day
  adDBTime = 134,          // time of day without date
  adDBTimeStamp = 135,
  adChapter = 136,
  adDBFileTime = 137,
  adPropVariant = 138,
  adVarNumeric = 139,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
  adLongVarWChar = 203,    // memo / long text
  adVarBinary = 204,
  adLongVarBinary = 205,   // OLE object / blob
  adArray = 0x2000,        // flag combined with another type number
};

}  // namespace tl
