// The reading of a typed line as one number for the single-precision destination of
// input_number. A pure function, so that it can be tested and fuzzed without a screen.
#pragma once

#include <string_view>

namespace console {

enum class NumberVerdict {
  accepted,  // the line holds one number (or nothing, which reads as 0)
  redo,      // something other than one number: "Redo from start"
  overflow,  // a number too large for single precision: "Overflow", then "Redo from start"
};

struct NumberReading {
  NumberVerdict verdict = NumberVerdict::redo;
  float value = 0.0f;  // the number rounded to single precision; 0 unless accepted
};

// Blanks before and after the number are skipped, and so are blanks inside it ("1 2" is 12,
// "- 5" is -5). A number is an optional sign, digits with an optional point, and an optional
// exponent of E or D in either case with its own optional sign and digits. A line that is empty
// or holds only blanks reads as 0; anything after the number refuses the line.
NumberReading read_number(std::string_view line);

}  // namespace console
