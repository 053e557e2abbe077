#pragma once
// A most-recently-used list of texts with a fixed capacity, saved to and restored from one
// section of the settings store ("Count", then "Item1", "Item2" ... in list order). The newest
// item is first; adding a text already held moves it to the front.
//
// Init must set a capacity of at least 1 before the first Add or Restore. User-interface thread
// only.

#include <QString>
#include <QStringList>

namespace tl {

class clsMRUTL {
 public:
  void Init(int maxItems) { max_ = maxItems; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Puts mruItem first. An older copy is removed first, then the list is capped, so re-adding an
  // item a full list already holds keeps the list full.
  void Add(const QString& mruItem);
  // The item at Index (1-based); "" outside 1 to Count.
  QString Item(int Index) const;
  // Writes "Count" and "Item1" .. "Item<Count>"; keys of a longer earlier list stay.
  void Save(const QString& Section) const;
  void Reset() { items_.clear(); }
  // Replaces the list by the saved one: the saved items are added from the last to the first, so
  // the order stays, duplicates go (the copy nearer the front survives) and the capacity holds.
  void Restore(const QString& Section);

 private:
  int max_ = 0;
  QStringList items_;
};

}  // namespace tl
