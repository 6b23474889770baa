// A test whose failure message goes through GoogleTest's std::string
// interface, so that a GoogleTest built for another standard library does
// not link.
#include <gtest/gtest.h>

#include <string>

TEST (Probe, Links) { EXPECT_EQ (std::string ("a"), std::string ("a")); }
