/*
 * Checks that conversion puts a blank before a copied "#" line.
 */
#include <gtest/gtest.h>
#include "harness.h"
using namespace talvern_test;
TEST(Smoke, Copies) { EXPECT_EQ(convert("abc\r\n#S\n"), dos("abc\n #S\n")); }
