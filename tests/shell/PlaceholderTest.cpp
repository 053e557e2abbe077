#include <gtest/gtest.h>
#include <QApplication>
// Placeholder: delete when real shell tests exist.
TEST(Shell, ApplicationExists) { EXPECT_NE(QApplication::instance(), nullptr); }
