#include <gtest/gtest.h>
#include <QApplication>
// Placeholder: delete when real widget tests exist.
TEST(SharedUi, ApplicationExists) { EXPECT_NE(QApplication::instance(), nullptr); }
