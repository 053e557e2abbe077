#include <gtest/gtest.h>
// Keeps the workspace test binary non-empty until its first tests land.
TEST(WorkspacePlaceholder, Builds) { SUCCEED(); }
