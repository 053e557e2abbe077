#pragma once
// The main window's per-tab controls: control arrays whose elements with one common index
// n >= 1 belong to one tab (the tab's GridIndex). Element 0 of each array is the hidden template
// a new element takes its settings from; it never belongs to a tab. Every element is a child of
// the window's tab area (frameMain) and is placed by its tab in twips.
//
// AdoDataControl stands in for the data control that bound a grid to a recordset: a caption bar
// under the grid (table name, " - ", row count, " Rows") that owns the paging model it hands the
// grid, with the read-only (1) or read-write (3) mode that decides whether cells can be edited.
//
// The web-browser element is loaded only for tabs that show a document: every browser starts a
// web engine of its own, which a table tab never uses.
//
// The browser toolbar's buttons are actions named by their keys: "Back", "Forward", "Stop",
// "Refresh" and "Home".

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QToolBar>

#include <functional>
#include <map>
#include <memory>

#include "audit/ui/LineageOutline.h"
#include "data/ado/Ado.h"
#include "shared/ui/FlexGrid.h"
#include "shared/ui/WebView.h"
#include "workspace/tabs/FolderView.h"

namespace tl {

class RecordsetGridModel;

class AdoDataControl : public QLabel {
  Q_OBJECT

 public:
  explicit AdoDataControl(QWidget* parent = nullptr);
  ~AdoDataControl() override;

  // 1 read-only, 3 read-write.
  int Mode = 3;
  QString ConnectionString;
  // Binds rs (null clears the binding) with at most rowLimit rows (<= 0: all of them).
  void SetRecordset(const std::shared_ptr<ado::Recordset>& rs, long long rowLimit);
  const std::shared_ptr<ado::Recordset>& Recordset() const { return rs_; }
  // The model the grid shows; null while no recordset is bound.
  RecordsetGridModel* Model() const { return model_.get(); }
  void SetCaption(const QString& caption) { setText(caption); }
  QString Caption() const { return text(); }

 private:
  std::shared_ptr<ado::Recordset> rs_;
  std::unique_ptr<RecordsetGridModel> model_;
};

// One control array: elements by index, each owned by its parent widget until unloaded.
template <typename T>
class ControlArray {
 public:
  using Factory = std::function<T*(QWidget* parent)>;
  ControlArray(QWidget* parent, Factory make) : parent_(parent), make_(std::move(make)) {}

  // Runs for every element loaded from now on, with its index (the window wires its events).
  std::function<void(T* element, int index)> OnLoad;

  // Creates element index from the template (hidden). False when it is loaded already.
  bool Load(int index) {
    if (index <= 0 || IsLoaded(index)) return false;
    T* element = make_(parent_);
    element->hide();
    items_[index] = element;
    if (OnLoad) OnLoad(element, index);
    return true;
  }
  // Deletes element index; an index that is not loaded is passed over.
  void Unload(int index) {
    auto it = items_.find(index);
    if (it == items_.end()) return;
    if (it->second) delete it->second.data();
    items_.erase(it);
  }
  bool IsLoaded(int index) const {
    auto it = items_.find(index);
    return it != items_.end() && it->second;
  }
  T* Item(int index) const {
    auto it = items_.find(index);
    return it == items_.end() ? nullptr : it->second.data();
  }
  // Highest index in use (0 when only the template exists).
  int UBound() const { return items_.empty() ? 0 : items_.rbegin()->first; }
  // The index of element, -1 when it is not one of this array.
  int IndexOf(const QObject* element) const {
    for (const auto& [i, p] : items_)
      if (p.data() == element) return i;
    return -1;
  }

 private:
  QWidget* parent_;
  Factory make_;
  std::map<int, QPointer<T>> items_;
};

struct TabControlArrays {
  explicit TabControlArrays(QWidget* frameMain, QWidget* window);

  ControlArray<FlexGrid> Grid;
  ControlArray<audit::LineageGrid> aGrid;
  ControlArray<QFrame> picSplitter;
  ControlArray<AdoDataControl> AdoDC;
  ControlArray<WebView> WebBrowser1;
  ControlArray<QComboBox> cmbAddress;
  ControlArray<QLabel> lblAddress;
  ControlArray<QToolBar> tbBrowser;
  // The folder view of a folder tab ("exp"), loaded only for such a tab.
  ControlArray<FolderView> FolderView1;

  // The lowest index from 1 to the upper bound of Grid whose element is not loaded, else the
  // upper bound + 1.
  int NewControlIndex() const;
  // Unloads every element of index in all the arrays.
  void UnloadAll(int index);
};

}  // namespace tl
