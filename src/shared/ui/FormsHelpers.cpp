#include "shared/ui/FormsHelpers.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QUrl>

#include <functional>
#include <iterator>
#include <optional>

#include <unistd.h>

#include "shared/AppGlobals.h"
#include "shared/Log.h"

namespace tl {

namespace {

// ---- Load order of windows ----

// Qt keeps its widgets in a hash, so it cannot say which of two windows of the same name was
// loaded first. This filter on the application sees the Create event every widget sends from its
// constructor and numbers the widgets in that order. Widgets made before it was installed count
// as older than all others.
class LoadOrderTracker : public QObject {
 public:
  using QObject::QObject;

  quint64 Serial(const QObject* widget) const { return serials_.value(widget, 0); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Create && watched->isWidgetType()) {
      // A new widget at a dead one's address gets its own Create event, so an entry is
      // overwritten before it can be misread; dead entries only need pruning now and then.
      serials_.insert(watched, ++counter_);
      if (serials_.size() > 4096 && serials_.size() > 2 * QApplication::allWidgets().size()) Prune();
    }
    return false;
  }

 private:
  void Prune() {
    const auto all = QApplication::allWidgets();
    QSet<const QObject*> live;
    for (const QWidget* w : all) live.insert(w);
    for (auto it = serials_.begin(); it != serials_.end();) {
      it = live.contains(it.key()) ? std::next(it) : serials_.erase(it);
    }
  }

  QHash<const QObject*, quint64> serials_;
  quint64 counter_ = 0;
};

QPointer<LoadOrderTracker>& Tracker() {
  static QPointer<LoadOrderTracker> tracker;
  return tracker;
}

void InstallLoadOrderTracker() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || Tracker()) return;
  auto* tracker = new LoadOrderTracker(app);
  app->installEventFilter(tracker);
  Tracker() = tracker;
}

}  // namespace

// Installed as the application object is made, so that the first windows are numbered too.
Q_COREAPP_STARTUP_FUNCTION(InstallLoadOrderTracker)

QString FormName(const QWidget* form) {
  if (!form) return {};
  if (!form->objectName().isEmpty()) return form->objectName();
  const QString className = QString::fromLatin1(form->metaObject()->className());
  const qsizetype colons = className.lastIndexOf(QStringLiteral("::"));
  return colons < 0 ? className : className.mid(colons + 2);
}

void ShellOpen(const QString& file) {
  if (file.isEmpty()) return;
  if (UnattendedRun()) {
    ShowMessage(QStringLiteral("Not opened in an unattended run: ") + file, vbInformation);
    return;
  }
  // "C:/x" would read as a one-letter scheme; no address scheme is that short.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  const QUrl url = scheme.match(file).hasMatch() ? QUrl(file) : QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
  QDesktopServices::openUrl(url);
}

void Delay(double seconds) {
  if (!(seconds > 0)) return;
  QElapsedTimer timer;
  timer.start();
  const double ms = seconds * 1000.0;
  while (static_cast<double>(timer.elapsed()) < ms) {
    QCoreApplication::processEvents();
    QThread::msleep(100);
  }
}

QWidget* FindLoadedForm(const QString& name) {
  InstallLoadOrderTracker();
  const LoadOrderTracker* tracker = Tracker().data();
  QWidget* found = nullptr;
  quint64 foundSerial = 0;
  const auto windows = QApplication::topLevelWidgets();
  for (QWidget* w : windows) {
    if (FormName(w) != name) continue;
    const quint64 serial = tracker ? tracker->Serial(w) : 0;
    if (!found || serial < foundSerial) {
      found = w;
      foundSerial = serial;
    }
  }
  return found;
}

bool IsFormLoaded(const QString& name) { return FindLoadedForm(name) != nullptr; }

void WaitForFormClose(const QString& name) {
  while (IsFormLoaded(name)) {
    QThread::msleep(50);
    QCoreApplication::processEvents();
    // A form unloaded with deleteLater (or WA_DeleteOnClose) goes by a deferred event that
    // processEvents leaves pending when it was posted at this same loop level, and the wait would
    // never end. Deliver it for the forms of this name only; other deferred deletions still wait
    // for their event loop to return.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
      if (FormName(w) == name) QCoreApplication::sendPostedEvents(w, QEvent::DeferredDelete);
    }
  }
}

bool IsAdministrator() {
  if (bAdminOverride) return bAdminValue;
  return ::geteuid() == 0;
}

// ---- List and tree views ----

namespace {

QAbstractItemModel* ModelOf(const QAbstractItemView* view) { return view ? view->model() : nullptr; }

QString KeyOf(const QModelIndex& index) { return index.data(kItemKeyRole).toString(); }

bool IsItemSelected(const QAbstractItemView* view, const QModelIndex& index) {
  const QItemSelectionModel* selection = view->selectionModel();
  return selection && selection->isSelected(index);
}

// The column-0 indexes of the list's items, in row order.
QModelIndexList ListItems(const QAbstractItemView* view) {
  QModelIndexList items;
  const QAbstractItemModel* model = ModelOf(view);
  if (!model) return items;
  const QModelIndex root = view->rootIndex();
  const int rows = model->rowCount(root);
  for (int r = 0; r < rows; ++r) items.append(model->index(r, 0, root));
  return items;
}

// Depth first, parents before children; stops at the first node the predicate accepts.
QModelIndex FindNode(const QAbstractItemModel* model, const QModelIndex& parent,
                     const std::function<bool(const QModelIndex&)>& accept) {
  const int rows = model->rowCount(parent);
  for (int r = 0; r < rows; ++r) {
    const QModelIndex node = model->index(r, 0, parent);
    if (accept(node)) return node;
    const QModelIndex below = FindNode(model, node, accept);
    if (below.isValid()) return below;
  }
  return {};
}

// The name part of an explorer key; nothing for keys of other kinds ("DB=...", "Folder=...").
std::optional<QString> ExplorerName(const QString& key) {
  for (const QLatin1String prefix : {QLatin1String("Table="), QLatin1String("Doc="), QLatin1String("View=")}) {
    if (key.startsWith(prefix, Qt::CaseSensitive)) return key.mid(prefix.size());
  }
  return std::nullopt;
}

bool HasMethod(const QObject* window, const char* signature) {
  return window && window->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signature).constData()) >= 0;
}

}  // namespace

void SelectAllItems(QAbstractItemView* listView) {
  const QModelIndexList items = ListItems(listView);
  QItemSelectionModel* selection = listView ? listView->selectionModel() : nullptr;
  if (items.isEmpty() || !selection) return;
  selection->select(QItemSelection(items.first(), items.last()), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void DeselectAllItems(QAbstractItemView* listView) {
  QItemSelectionModel* selection = listView ? listView->selectionModel() : nullptr;
  if (selection) selection->clearSelection();
}

int SelectedItemCount(const QAbstractItemView* listView) {
  int count = 0;
  const QModelIndexList items = ListItems(listView);
  for (const QModelIndex& item : items) {
    if (IsItemSelected(listView, item)) ++count;
  }
  return count;
}

QModelIndex NthSelectedItem(const QAbstractItemView* listView, int n) {
  if (n < 1) return {};
  const QModelIndexList items = ListItems(listView);
  for (const QModelIndex& item : items) {
    if (IsItemSelected(listView, item) && --n == 0) return item;
  }
  return {};
}

void RemoveItemByText(QAbstractItemView* listView, const QString& text) {
  const QModelIndexList items = ListItems(listView);
  for (const QModelIndex& item : items) {
    if (item.data(Qt::DisplayRole).toString() == text) {
      listView->model()->removeRow(item.row(), item.parent());
      return;
    }
  }
}

void SelectItemByKey(QObject* window, QAbstractItemView* listView, const QString& name, bool bOpen) {
  QItemSelectionModel* selection = listView ? listView->selectionModel() : nullptr;
  if (!selection) return;
  const QModelIndexList items = ListItems(listView);
  for (const QModelIndex& item : items) {
    const std::optional<QString> itemName = ExplorerName(KeyOf(item));
    if (!itemName || itemName->compare(name, Qt::CaseInsensitive) != 0) continue;
    selection->setCurrentIndex(item, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (bOpen && HasMethod(window, "ListView1_DblClick()")) {
      QMetaObject::invokeMethod(window, "ListView1_DblClick", Qt::DirectConnection);
    }
    return;
  }
}

void SelectNodeByKey(QObject* window, QAbstractItemView* treeView, const QString& key, bool bClick) {
  const QAbstractItemModel* model = ModelOf(treeView);
  QItemSelectionModel* selection = treeView ? treeView->selectionModel() : nullptr;
  if (!model || !selection) return;
  const QModelIndex node = FindNode(model, treeView->rootIndex(), [&key](const QModelIndex& index) {
    return KeyOf(index).compare(key, Qt::CaseInsensitive) == 0;
  });
  if (!node.isValid()) return;
  selection->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (bClick && HasMethod(window, "TreeView1_NodeClick(QModelIndex)")) {
    QMetaObject::invokeMethod(window, "TreeView1_NodeClick", Qt::DirectConnection, Q_ARG(QModelIndex, node));
  }
}

void SelectComboItem(QComboBox* combo, const QString& text) {
  if (!combo) return;
  for (int i = 0; i < combo->count(); ++i) {
    if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
      combo->setCurrentIndex(i);
      return;
    }
  }
}

}  // namespace tl
