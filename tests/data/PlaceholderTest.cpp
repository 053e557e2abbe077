#include <gtest/gtest.h>
#include <sqlite3.h>

TEST(DataLayer, SqliteIsLinked) { EXPECT_GE(sqlite3_libversion_number(), 3040000); }
