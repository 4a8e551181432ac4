// The reading of a typed line as one single-precision number.
#include "console/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using console::NumberVerdict;
using console::read_number;

TEST(ReadNumber, AcceptedLines) {
  struct Case {
    std::string line;
    float value;
  };
  const Case cases[] = {
      {"50", 50.0f},
      {"  7.5  ", 7.5f},
      {"", 0.0f},
      {"   ", 0.0f},
      {"\t\n ", 0.0f},
      {"1 0 0", 100.0f},
      {"1e2", 100.0f},
      {"1E2", 100.0f},
      {"1d2", 100.0f},
      {"1D+2", 100.0f},
      {"25e-1", 2.5f},
      {"-20", -20.0f},
      {"+20", 20.0f},
      {"- 5", -5.0f},
      {"1 2", 12.0f},
      {"1 . 5 e - 1", 0.15f},
      {"1\r2\r", 12.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"0.05", 0.05f},
      {"007", 7.0f},
      {"1e", 1.0f},  // an exponent mark without digits adds nothing
      {"-", 0.0f},   // a sign or a point without digits reads as 0
      {".", 0.0f},
      {"-0", 0.0f},
      {"0e999999999999", 0.0f},
      {"1e-50", 0.0f},  // far below the smallest single: 0
      {"1e-40", 1e-40f},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"-3.4028235e38", -std::numeric_limits<float>::max()},
      {"16777217", 16777216.0f},  // rounded to single precision, half to even
      {"16777219", 16777220.0f},
      {"0.1", 0.1f},
      // Rounded once, from the text straight to single precision. Each trio sits just below,
      // on and just above a halfway point: 1 + 2^-24 (between 1 and 1 + 2^-23), then
      // 1 + 3 * 2^-24 (between 1 + 2^-23 and 1 + 2^-22). Reading a double first and narrowing
      // it rounds twice and turns the values just off halfway into the tie.
      {"1.000000059604644775390624", 1.0f},
      {"1.000000059604644775390625", 1.0f},           // halfway: to the even 1.0
      {"1.000000059604644775390626", 0x1.000002p0f},  // 1.00000012
      {"1.000000178813934326171874", 0x1.000002p0f},
      {"1.000000178813934326171875", 0x1.000004p0f},  // halfway: to the even 1.00000024
      {"1.000000178813934326171876", 0x1.000004p0f},
      {"123456789012345678901234567890", 1.23456789e29f},
      {std::string(200, '0') + "1", 1.0f},
  };
  for (const Case& c : cases) {
    const auto reading = read_number(c.line);
    EXPECT_EQ(reading.verdict, NumberVerdict::accepted) << '"' << c.line << '"';
    EXPECT_EQ(reading.value, c.value) << '"' << c.line << '"';
    EXPECT_FALSE(std::signbit(reading.value) && reading.value == 0.0f) << '"' << c.line << '"';
  }
}

TEST(ReadNumber, RefusedLines) {
  struct Case {
    std::string line;
    NumberVerdict verdict;
  };
  const Case cases[] = {
      {"abc", NumberVerdict::redo},
      {"12x", NumberVerdict::redo},
      {"1,2", NumberVerdict::redo},
      {",", NumberVerdict::redo},
      {"1 -2", NumberVerdict::redo},
      {"1..2", NumberVerdict::redo},
      {"1e2e3", NumberVerdict::redo},
      {"e5", NumberVerdict::redo},
      {"--5", NumberVerdict::redo},
      {"0x10", NumberVerdict::redo},
      {"inf", NumberVerdict::redo},
      {"5!", NumberVerdict::redo},
      {"\r5", NumberVerdict::redo},  // a carriage return is no blank before the number
      {"1e39", NumberVerdict::overflow},
      {"-1e39", NumberVerdict::overflow},
      {"3.4028236e38", NumberVerdict::overflow},  // rounds past the largest single
      {"1e999999999999999999999", NumberVerdict::overflow},
      {"1" + std::string(39, '0'), NumberVerdict::overflow},
      {"1e39x", NumberVerdict::redo},  // what follows the number is looked at first
  };
  for (const Case& c : cases) {
    const auto reading = read_number(c.line);
    EXPECT_EQ(reading.verdict, c.verdict) << '"' << c.line << '"';
    EXPECT_EQ(reading.value, 0.0f) << '"' << c.line << '"';
  }
}

}  // namespace
