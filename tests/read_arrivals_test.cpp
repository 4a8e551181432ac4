// The idle's front end: an arrival counts as after a read only until the next read begins.
#include "platform/read_arrivals.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ReadArrivals, WhatArrivedAfterTheLastReadAndOnlyThat) {
  platform::ReadArrivals arrivals;
  EXPECT_FALSE(arrivals.since_read()) << "nothing arrived yet";
  arrivals.note();
  EXPECT_TRUE(arrivals.since_read()) << "a key before the first read";
  arrivals.start_read();
  EXPECT_FALSE(arrivals.since_read()) << "the read saw it";
  arrivals.note();
  arrivals.note();
  EXPECT_TRUE(arrivals.since_read()) << "two keys after the read";
  EXPECT_TRUE(arrivals.since_read()) << "looking does not take them";
  arrivals.start_read();
  EXPECT_FALSE(arrivals.since_read()) << "the next read saw them";
}

}  // namespace
