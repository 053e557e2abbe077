#pragma once
// One typed parameter of a test set, from a definition line "Name Kind [value ...]" of its
// <parameters> block (items split at blanks, a value with blanks in double quotes) and the
// description line after it.
//
// Kinds (case counts): Number, Text, File, Folder, Date, YesNo (one value); Period (two dates),
// Range (two numbers); List, CheckList (one value per item; a CheckList item carries its state
// as "1=" or "0=" in front). Any other kind text is kept with no values and counts as configured.
//
// A saved number is written in machine form (plain digits with a point) in every session and read
// in it first (a hand-written one that the machine form cannot read, as a person's number);
// a number the user types on the parameter page or form is read, and shown there, in the session's
// form (ReadPersonNumber, TypedNumberText). Dates are read in the form the saved text writes
// ("yyyy-MM-dd hh:mm:ss") and otherwise in the user's locale (QLocale). A value that is missing, empty or
// does not convert takes the kind's default (0, the empty text, now) marked not given, so the set
// reads as not configured until the user sets it.

#include "shared/Variant.h"

#include <QString>

#include <vector>

namespace tl {

class clsTestSetParameter {
 public:
  QString ParamName;
  QString ParamType;
  QString ParamDescription;
  int nParamValues = -1;  // -1: not set (a kind outside the ten)
  QString formName;

  // The values numbered 1..nParamValues (entry 0 unused); a one-value kind keeps its value in 1.
  std::vector<Variant> values;
  std::vector<bool> given;

  // A one-value kind: Number, Text, File, Folder, Date, YesNo.
  bool IsSingle() const;
  // ParamValues as scripts read it: the value itself for a one-value kind, else an array 1..n
  // (Empty for a list without items or a kind outside the ten).
  Variant ParamValues() const;

  bool Init(const QString& param, const QString& desc);
  // Index 0: the single value; otherwise item Index (1..nParamValues). Marks it given.
  void SetValue(const Variant& value, int index = 0);
  // n empty items, none given.
  void Redimension(int n);
  bool IsConfigured() const;
  // The first List/CheckList item whose text equals fnd ignoring case; 0 when none.
  int FindItemNo(const QString& fnd) const;
  void ClearChecked();
  void SetChecked(int i);
  int nChecked() const;
  bool isChecked(int p) const;

  // The definition line as the saved text writes it (List and CheckList items on lines of their
  // own after the continuation mark).
  QString DefinitionLine() const;

  // A number of a definition line: the machine form, else (a line written by hand) a person's.
  static std::optional<double> ReadNumber(const QString& text);
  // A number value for the user to see and edit, in the session's form, ungrouped ("1,234" for
  // 1.234 in German), which ReadPersonNumber (what the user types) reads back as the same number;
  // "" for Empty.
  static QString TypedNumberText(const Variant& value);
  // Dates: the saved form first, then the user's locale.
  static std::optional<double> ReadDate(const QString& text);  // OLE date
  static QString WriteNumber(double value);
};

}  // namespace tl
