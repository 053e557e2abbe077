// The table object's keys, column selections, SQL lists and the row operations engines run once
// per row of a scan (loading, comparing, copying and writing key and record arrays).
#include "data/table/clsADOTable.h"

#include "data/access/DataAccess.h"
#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

namespace {

// Key slots run from 1 to 6. Slot 0 of each key array stays unused, so loops start at 1 and an
// array holding n keys needs n + 1 elements.
constexpr int kKeySlots = 6;

// An AdoError that tests true is a failure and a default-made one means success, which is why the
// methods below end in an empty return value.
ado::AdoError SubscriptError() { return ado::AdoError::Make(9, QStringLiteral("Subscript out of range")); }

// How two key values order, or nullopt when a Null (or a value that cannot be compared) leaves
// it undecided. Values of one key come from one column; where a number or date meets a text
// anyway, the number or date is the smaller whatever the text holds.
std::optional<int> KeyOrder(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return std::nullopt;
  const bool aText = a.IsString(), bText = b.IsString();
  // Text "5" against the number 9 gives 1, and 9 against "5" gives -1, without looking at the
  // digits. An Empty on either side skips this rule and goes to Compare.
  if (aText != bText && !a.IsEmpty() && !b.IsEmpty()) return aText ? 1 : -1;
  return Compare(a, b, false);
}

// Arrays and objects have no order, so the comparing methods turn them away with a message before
// KeyOrder sees them. A Null passes here and is left undecided by KeyOrder.
bool Comparable(const Variant& v) { return !v.IsArray() && !v.IsObject(); }

// A position outside the array reads as not set, so callers may ask about columns the flags were
// never sized for.
bool FlagAt(const std::vector<Variant>& flags, int position) {
  return position >= 0 && static_cast<size_t>(position) < flags.size() && flags[static_cast<size_t>(position)].ToBool();
}

// The message a failing comparison shows; values that cannot be read show as empty.
void ShowCompareFailure(const QString& description, const char* routine, int i, int nKeys,
                        const std::vector<Variant>& Key1, const std::vector<Variant>& Key2) {
  // The bounds are checked again because this message is also shown when i itself lies past the
  // end of one of the arrays.
  auto at = [i](const std::vector<Variant>& k) {
    return static_cast<size_t>(i) < k.size() ? k[static_cast<size_t>(i)].ToString() : QString();
  };
  ShowMessage(description + QLatin1Char(' ') + QString::fromLatin1(routine) + QStringLiteral(" i=") + QString::number(i) +
              QStringLiteral(", nKeys=") + QString::number(nKeys) + QStringLiteral(", Key1(i)='") + at(Key1) +
              QStringLiteral("', Key2(i)='") + at(Key2) + QLatin1Char('\''));
}

}  // namespace

// ---- Keys --------------------------------------------------------------------------------

void clsADOTable::SetKeys(const QString& k1, const QString& k2, const QString& k3, const QString& k4,
                          const QString& k5, const QString& k6) {
  // Names are stored first and their column numbers looked up afterwards. KeyOrders is not
  // touched, so sort directions set earlier go on applying to the new names.
  nKeys = 0;
  const QString none = GetMessageText(464, QStringLiteral("None"));
  for (const QString* k : {&k1, &k2, &k3, &k4, &k5, &k6}) {
    // The first unset key row ends the list: keys below a gap were never meant to count.
    if (k->isEmpty() || *k == none) break;
    ++nKeys;
    KeyNames[static_cast<size_t>(nKeys)] = Variant(*k);
  }
  for (int i = 1; i <= nKeys; ++i)
    KeyColumnNos[static_cast<size_t>(i)] = Variant(ColumnIndex(KeyNames[static_cast<size_t>(i)].ToString()));
}

// Reads names from element 1 on. A blank name is skipped and the later ones move up, whereas
// SetKeys stops at its first blank. Each name kept also sets its sort order, so no direction from
// an earlier list survives in the slots filled.
ado::AdoError clsADOTable::SetKeysFromArray(const std::vector<Variant>& Keys) {
  ado::AdoError failure;
  int n = 0;
  for (size_t i = 1; i < Keys.size(); ++i) {
    const QString text = Keys[i].ToString();
    if (text.isEmpty()) continue;
    // A seventh non-blank name ends the loop with error 9 before anything is written past slot 6.
    if (n == kKeySlots) {
      failure = SubscriptError();
      break;
    }
    ++n;
    // "City DESC" is found at position 4, giving the name "City" and order 1. A name without the
    // suffix is kept as passed, with order 0.
    const int p = text.indexOf(QStringLiteral(" DESC"), 0, Qt::CaseInsensitive);
    if (p >= 0) {
      KeyNames[static_cast<size_t>(n)] = Variant(text.left(p));
      KeyOrders[static_cast<size_t>(n)] = Variant(1);
    } else {
      KeyNames[static_cast<size_t>(n)] = Keys[i];
      KeyOrders[static_cast<size_t>(n)] = Variant(0);
    }
  }
  // Even after a seventh name the six keys set stay usable, column numbers included.
  nKeys = n;
  for (int i = 1; i <= nKeys; ++i)
    KeyColumnNos[static_cast<size_t>(i)] = Variant(ColumnIndex(KeyNames[static_cast<size_t>(i)].ToString()));
  return failure;
}

// Setting nKeys to 0 is what switches the keys off, since the loops over keys stop at nKeys. The
// column number 0 written here would otherwise read as the first field. KeyOrders keeps its
// values.
void clsADOTable::ResetKeys() {
  nKeys = 0;
  for (size_t i = 1; i <= kKeySlots; ++i) {
    KeyNames[i] = Variant(QString());
    KeyColumnNos[i] = Variant(0);
  }
}

// The slot must be 1 to 6 but may lie above nKeys, so numbers can be set before the keys are
// counted. LoadKeys uses the value as a zero-based field index.
ado::AdoError clsADOTable::SetKeyColumnNo(int i, const Variant& v) {
  if (i < 1 || i > kKeySlots) return SubscriptError();
  KeyColumnNos[static_cast<size_t>(i)] = v;
  return {};
}

void clsADOTable::SetKeyOrders(const Variant& o1, const Variant& o2, const Variant& o3, const Variant& o4,
                               const Variant& o5, const Variant& o6) {
  KeyOrders[1] = o1;
  KeyOrders[2] = o2;
  KeyOrders[3] = o3;
  KeyOrders[4] = o4;
  KeyOrders[5] = o5;
  KeyOrders[6] = o6;
}

void clsADOTable::SetKeyOrdersFromOptionArray(const std::vector<bool>& optSort) {
  int o[kKeySlots] = {};
  for (int k = 1; k <= kKeySlots; ++k) {
    // Each key owns two neighbouring options and the odd one means descending: key 1 reads element
    // 1, key 2 element 3 and key 6 element 11. An element past the end of a short array counts as
    // ascending.
    const size_t descending = static_cast<size_t>(2 * k - 1);
    o[k - 1] = descending < optSort.size() && optSort[descending] ? 1 : 0;
  }
  SetKeyOrders(o[0], o[1], o[2], o[3], o[4], o[5]);
}

// ---- Selected columns --------------------------------------------------------------------

ado::AdoError clsADOTable::SetTagsFromListBox(const ListBoxItems& lstBox, bool bUseEx) {
  // The references pick one of two separate selections, so the code below serves both and the
  // other selection stays as it was.
  std::vector<Variant>& tags = bUseEx ? ColumnTagsEx : ColumnTags;
  std::vector<Variant>& names = bUseEx ? SelectedFieldNamesEx : SelectedFieldNames;
  int& count = bUseEx ? nTagsEx : nTags;
  const int n = ColumnsCount();
  // The size is tested before anything is cleared, so this failure leaves the previous selection
  // whole.
  if (tags.size() < static_cast<size_t>(n) + 1) return SubscriptError();
  for (int p = 1; p <= n; ++p) tags[static_cast<size_t>(p)] = Variant(false);
  count = 0;
  for (int i = 0; i < lstBox.ListCount(); ++i) {
    if (!lstBox.Selected(i)) continue;
    const QString entry = lstBox.List(i);
    const int c = ColumnIndex(entry);
    if (c < 0 || c > n) continue;
    // An entry listed twice would count twice; past the array's end that is a failure, not a
    // write into memory that is not there.
    if (static_cast<size_t>(count) + 1 >= names.size()) return SubscriptError();
    // ColumnIndex counts from 0 and the tags from 1, so column 0 sets tag 1. The names are kept in
    // list order, while SelectedFieldList walks the tags in column order.
    tags[static_cast<size_t>(c) + 1] = Variant(true);
    ++count;
    names[static_cast<size_t>(count)] = Variant(entry);
  }
  return {};
}

// Works on the main selection only, reading names from element 1 on. When there are more names
// than slots, those already taken stay selected and nTags counts them, so tags, names and count
// still agree after the error.
ado::AdoError clsADOTable::SetTagsFromArray(const std::vector<Variant>& Tags) {
  const int n = ColumnsCount();
  if (ColumnTags.size() < static_cast<size_t>(n) + 1) return SubscriptError();
  for (int p = 1; p <= n; ++p) ColumnTags[static_cast<size_t>(p)] = Variant(false);
  int count = 0;
  ado::AdoError failure;
  for (size_t i = 1; i < Tags.size(); ++i) {
    const int c = ColumnIndex(Tags[i].ToString());
    if (c < 0 || c > n) continue;
    if (static_cast<size_t>(count) + 1 >= SelectedFieldNames.size()) {
      failure = SubscriptError();
      break;
    }
    ColumnTags[static_cast<size_t>(c) + 1] = Variant(true);
    ++count;
    SelectedFieldNames[static_cast<size_t>(count)] = Tags[i];
  }
  nTags = count;
  return failure;
}

// Counts the flags themselves rather than trusting nTags. A column named twice in a selection is
// one flag here but two entries in nTags.
int clsADOTable::SelectedFieldListCount() const {
  int count = 0;
  const int n = ColumnsCount();
  for (int p = 1; p <= n; ++p)
    if (FlagAt(ColumnTags, p)) ++count;
  return count;
}

// ---- Lists for SQL -----------------------------------------------------------------------

QString clsADOTable::SelectedFieldList(bool bIncludeTable, const QString& prefix, ado::AdoError* error) {
  // Fields come out in column order. The first one found is also remembered in
  // FirstSelectedFieldName, which keeps its old value when no column is tagged.
  const QString tablePart = bIncludeTable ? Bracketed(TableName) + QLatin1Char('.') : QString();
  QString list;
  int n = 0;
  const int count = ColumnsCount();
  for (int i = 1; i <= count; ++i) {
    if (!FlagAt(ColumnTags, i)) continue;
    ++n;
    // Columns takes a zero-based index, hence i - 1. If it has no such column, the list built so
    // far is returned and only the error tells the caller that it is incomplete.
    const std::optional<ado::FieldInfo> col = Columns(i - 1);
    if (!col) {
      if (error) *error = ado::AdoError::Make(ado::err::kObjectNotSet,
                                              QStringLiteral("Object variable or With block variable not set"));
      return list;
    }
    if (n == 1) FirstSelectedFieldName = col->name;
    list += prefix + tablePart + Bracketed(col->name);
    // Callers that set nTags by hand can leave it above the true flags: the list then ends in ","
    // and the statement fails, which is how such a mismatch has always shown.
    if (n < nTags) list += QLatin1Char(',');
  }
  return list;
}

// Builds the list in key order, with commas between the names and none after the last. With
// bIncludeOrder any order other than 0 adds DESC, and a Null order reads as ascending. No keys
// give an empty text.
QString clsADOTable::KeyFieldList(bool bIncludeTable, bool bIncludeOrder, const QString& prefix) const {
  const QString tablePart = bIncludeTable ? Bracketed(TableName) + QLatin1Char('.') : QString();
  QString list;
  for (int i = 1; i <= nKeys; ++i) {
    list += prefix + tablePart + Bracketed(KeyNames[static_cast<size_t>(i)].ToString());
    const Variant& order = KeyOrders[static_cast<size_t>(i)];
    if (bIncludeOrder && !order.IsNull() && order.ToDouble() != 0) list += QStringLiteral(" DESC");
    if (i < nKeys) list += QLatin1Char(',');
  }
  return list;
}

// Element 0 is left empty, so with bIncludeOrder the result can be handed to SetKeysFromArray,
// which splits the DESC off again. Only an order of exactly 1 adds the suffix.
std::vector<Variant> clsADOTable::KeyNameArray(bool bIncludeOrder) const {
  std::vector<Variant> names(static_cast<size_t>(nKeys) + 1);
  for (int i = 1; i <= nKeys; ++i) {
    const Variant& name = KeyNames[static_cast<size_t>(i)];
    const Variant& order = KeyOrders[static_cast<size_t>(i)];
    if (bIncludeOrder && !order.IsNull() && order.ToDouble() == 1)
      names[static_cast<size_t>(i)] = Variant(name.ToString() + QStringLiteral(" DESC"));
    else
      names[static_cast<size_t>(i)] = name;
  }
  return names;
}

// Reads fields by position and not through KeyColumnNos, so the recordset must have the keys as
// its first fields in key order, as a query built from KeyFieldList does. With "," the values
// Oslo, Null and 12 give "Oslo,,12". On success the error argument is not written, so callers
// should pass it in clear.
QString clsADOTable::KeyFieldValueList(const std::shared_ptr<ado::Recordset>& oRs, const QString& Separator,
                                       ado::AdoError* error) const {
  QString list;
  if (!oRs) {
    if (error) *error = ado::AdoError::Make(ado::err::kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return list;
  }
  Variant v;
  for (int i = 1; i <= nKeys; ++i) {
    if (ado::AdoError e = oRs->GetValue(i - 1, v)) {
      if (error) *error = e;
      return list;
    }
    if (i > 1) list += Separator;
    list += v.ToString();  // Null reads as the empty text
  }
  return list;
}

// ---- Rows --------------------------------------------------------------------------------

ado::AdoError clsADOTable::LoadKeys(const std::shared_ptr<ado::Recordset>& oRs, std::vector<Variant>& KeyValues,
                                    const std::vector<Variant>* KeyColumns) const {
  // KeyValues must already hold nKeys + 1 elements, as it is never grown here. After a failure the
  // slots before the failing key hold the new row's values and the rest still hold the old ones.
  if (!oRs) return ado::AdoError::Make(ado::err::kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
  for (int i = 1; i <= nKeys; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (k >= KeyValues.size()) return SubscriptError();
    int field = 0;
    if (KeyColumns) {
      if (k >= KeyColumns->size()) return SubscriptError();
      const Variant& which = (*KeyColumns)[k];
      // A text entry is a field name looked up in this recordset, and anything else is a
      // zero-based field index. Passing KeyColumns replaces the object's own KeyColumnNos, for
      // recordsets whose fields are arranged differently.
      field = which.IsString() ? oRs->FieldIndex(*which.StringPtr()) : which.ToLong();
    } else {
      field = KeyColumnNos[k].ToLong();
    }
    if (ado::AdoError e = oRs->GetValue(field, KeyValues[k])) return e;
  }
  return {};
}

// Field i lands in element offset + i, so three fields with offset 10 fill elements 11 to 13. This
// lets several records share one array.
ado::AdoError clsADOTable::LoadRec(const std::shared_ptr<ado::Recordset>& oRs, std::vector<Variant>& RecValues,
                                   int offset) const {
  if (!oRs) return ado::AdoError::Make(ado::err::kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
  const int n = oRs->FieldCount();
  for (int i = 1; i <= n; ++i) {
    // The sum is taken in 64 bits so that a large offset cannot overflow before the range test.
    const long long at = static_cast<long long>(offset) + i;
    if (at < 0 || static_cast<size_t>(at) >= RecValues.size()) return SubscriptError();
    if (ado::AdoError e = oRs->GetValue(i - 1, RecValues[static_cast<size_t>(at)])) return e;
  }
  return {};
}

// Returns 0 when every key fits its pattern and 1 at the first that does not; pattern 0 asks for
// equal values and any other for different ones. With the pattern 0, 0, 1 the keys (A, B, 1) and
// (A, B, 2) give 0, while two keys (A, B, 1) give 1. A failure shows a message and also returns 0.
int16_t clsADOTable::CompareKeysEX(const std::vector<Variant>& Key1, const std::vector<Variant>& Key2,
                                   const std::vector<Variant>& aSSD) const {
  for (int i = 1; i <= nKeys; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (k >= Key1.size() || k >= Key2.size() || k >= aSSD.size()) {
      ShowCompareFailure(QStringLiteral("Subscript out of range"), "CompareKeysEx", i, nKeys, Key1, Key2);
      return 0;
    }
    if (!Comparable(Key1[k]) || !Comparable(Key2[k]) || !Comparable(aSSD[k])) {
      ShowCompareFailure(QStringLiteral("Type mismatch"), "CompareKeysEx", i, nKeys, Key1, Key2);
      return 0;
    }
    // A Null pattern asks for a difference, as a Null never tests equal to 0.
    const std::optional<int> pattern = KeyOrder(aSSD[k], Variant(0));
    const bool mustBeEqual = pattern && *pattern == 0;
    // A Null key leaves the order undecided, and an undecided key breaks neither kind of pattern.
    const std::optional<int> c = KeyOrder(Key1[k], Key2[k]);
    if (mustBeEqual && c && *c != 0) return 1;
    if (!mustBeEqual && c && *c == 0) return 1;
  }
  return 0;
}

// Without bSSD this returns -1, 0 or 1 by the first key that decides. KeyOrders plays no part, so
// 1 means Key1 is the larger even for a descending key. With bSSD, 0 means a match and 1 none.
// Values that cannot be read show a message and return 0.
int16_t clsADOTable::CompareKeys(const std::vector<Variant>& Key1, const std::vector<Variant>& Key2, bool bSSD) const {
  auto readable = [&](int i) {
    const size_t k = static_cast<size_t>(i);
    if (k >= Key1.size() || k >= Key2.size()) {
      ShowCompareFailure(QStringLiteral("Subscript out of range"), "CompareKeys", i, nKeys, Key1, Key2);
      return false;
    }
    if (!Comparable(Key1[k]) || !Comparable(Key2[k])) {
      ShowCompareFailure(QStringLiteral("Type mismatch"), "CompareKeys", i, nKeys, Key1, Key2);
      return false;
    }
    return true;
  };
  if (!bSSD) {
    for (int i = 1; i <= nKeys; ++i) {
      if (!readable(i)) return 0;
      const std::optional<int> c = KeyOrder(Key1[static_cast<size_t>(i)], Key2[static_cast<size_t>(i)]);
      // A Null decides nothing, so the comparison moves on to the next key. Keys that are all
      // equal or undecided end in 0.
      if (c && *c > 0) return 1;
      if (c && *c < 0) return -1;
    }
    return 0;
  }
  // Same-same-different over the first three keys, whatever nKeys is.
  bool differs[4] = {};
  // Both arrays need at least four elements here even when fewer keys are set, since keys 1 to 3
  // are always the ones meant.
  for (int i = 1; i <= 3; ++i) {
    if (!readable(i)) return 0;
    const std::optional<int> c = KeyOrder(Key1[static_cast<size_t>(i)], Key2[static_cast<size_t>(i)]);
    differs[i] = c && *c != 0;
    // The first two keys must agree before the third is looked at. (A, B, 1) against (A, C, 2)
    // returns 1 here, while against (A, B, 2) it goes on and returns 0 below.
    if (i == 2 && (differs[1] || differs[2])) return 1;
  }
  // A Null in the third key does not count as a difference, so such a pair returns 1.
  return differs[3] ? 0 : 1;
}

// Copies the key slots only and never grows Key2. It stops without a message at the first slot
// that either array lacks.
void clsADOTable::CopyKeys(const std::vector<Variant>& Key1, std::vector<Variant>& Key2) const {
  for (int i = 1; i <= nKeys; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (k >= Key1.size() || k >= Key2.size()) return;
    Key2[k] = Key1[k];
  }
}

// The number of values comes from the table's columns, not from the arrays, so both need one
// element more than there are columns. The outcome is told through LastErrorNumber, 0 for success;
// values copied before a failure stay in Rec2.
void clsADOTable::CopyRec(const std::vector<Variant>& Rec1, std::vector<Variant>& Rec2) const {
  LastErrorNumber = 0;
  if (!ColumnsX) {
    // Bound to a procedure: there is no catalogue table whose columns would say how many.
    LastErrorText = QStringLiteral("Object variable or With block variable not set");
    LastErrorNumber = ado::err::kObjectNotSet;
    return;
  }
  const size_t n = ColumnsX->size();
  for (size_t i = 1; i <= n; ++i) {
    if (i >= Rec1.size() || i >= Rec2.size()) {
      LastErrorText = QStringLiteral("Subscript out of range");
      LastErrorNumber = 9;
      return;
    }
    Rec2[i] = Rec1[i];
  }
}

// Adds one row from Rec, where element i fills field i - 1. Callers must read LastErrorNumber
// afterwards, as nothing is returned; LastErrorText is only written on failure and may be left
// from an earlier call.
void clsADOTable::WriteRec(const std::shared_ptr<ado::Recordset>& oRs, const std::vector<Variant>& Rec, bool bUpdate) const {
  LastErrorNumber = 0;
  auto fail = [](const ado::AdoError& e) {
    LastErrorText = e.description;
    LastErrorNumber = e.number;
  };
  if (!oRs) return fail(ado::AdoError::Make(ado::err::kObjectNotSet, QStringLiteral("Object variable or With block variable not set")));
  if (ado::AdoError e = oRs->AddNew()) return fail(e);
  const int n = oRs->FieldCount();
  for (int i = 1; i <= n; ++i) {
    // Rec may be longer than the recordset is wide, but a shorter one fails with error 9. Any
    // failure in this loop returns before Update, so this call does not post a partly filled row.
    if (static_cast<size_t>(i) >= Rec.size()) return fail(SubscriptError());
    if (ado::AdoError e = oRs->SetValue(i - 1, Rec[static_cast<size_t>(i)])) return fail(e);
  }
  // With bUpdate false the new row is left open, and the caller has to call Update on the
  // recordset itself.
  if (bUpdate) {
    if (ado::AdoError e = oRs->Update()) return fail(e);
  }
}

}  // namespace tl
