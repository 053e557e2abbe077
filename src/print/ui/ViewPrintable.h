#pragma once
// The printable form of the program's grid widgets, read as they are shown: the program's grid
// (FlexGrid) with its visible columns in screen order and its display formats, rows read through
// its model as they are printed (a table tab's model pages them from the database); a tree (the
// lineage grid) with its open rows indented by level; any other item view with its model's rows.
//
// The adapter keeps a guarded pointer: a widget deleted before printing prints as an empty grid.

#include <QAbstractItemView>
#include <QPointer>

#include <memory>

#include "print/GridDocument.h"

namespace tl::print {

std::shared_ptr<PrintableGrid> PrintableView(QAbstractItemView* view);

}  // namespace tl::print
