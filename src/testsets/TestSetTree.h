#pragma once
// The manager tree's keys and pictures, kept apart from the widget so they can be checked alone.
//
// Keys: "TestSets=" + category, "TestSet=" + ID, "TestSetData=" for the database node. A key splits
// at its first "=" into the node type and value; a key without "=" is all type.

#include "shared/Variant.h"

#include <QString>

namespace tl {

struct TreeKeyParts {
  QString type, value;
};
TreeKeyParts SplitTreeKey(const QString& key);

// "testsetdisabled" when not enabled, else "testsetunconfigured" when not configured, else
// "testsetconfigured". A Null flag counts as true.
QString TestSetTreeImage(const Variant& enabled, const Variant& configured);

// A new name for a tree node, or the message that refuses it: "Name may not be blank", "Name
// contains illegal characters" for any character but letters, digits, blank, "_", "(", ")" and
// "-" (a "." among them: it cannot travel in a page link), and "Name may not be Control" for a
// category called Control (any case).
QString TreeRenameRefusal(const QString& type, const QString& newName);

}  // namespace tl
