// Food placement: the rolls and their ranges, the one pass over the snake's cells with its
// re-rolls, the mark, the colour and the cursor it leaves, and the beep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "console/console.hpp"
#include "console/display.hpp"
#include "console/input.hpp"
#include "game/game.hpp"
#include "game/state.hpp"
#include "support/play_harness.hpp"

namespace {

using game::Cell;
using game::state;
using testing_support::kNoonMs;
using testing_support::PlayPlatform;
using testing_support::shows_char;

constexpr std::uint8_t kFoodMark = 0xF8;

class PlaceFood : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::start_run(machine_); }

  // The random values that follow seed_random(seed); the generator is left seeded with it.
  static std::vector<double> values_after(double seed, std::size_t count) {
    console::seed_random(seed);
    std::vector<double> u(count);
    for (double& value : u) value = console::random_unit();
    console::seed_random(seed);
    return u;
  }
  static std::int16_t rounded(double value) {
    return static_cast<std::int16_t>(std::nearbyint(value));
  }
  static Cell first_roll(double u_col, double u_row) {
    return {rounded(30 * u_col + 2), rounded(54 * u_row + 3)};
  }
  static Cell re_roll(double u_col, double u_row) {
    return {rounded(20 * u_col + 2), rounded(40 * u_row + 3)};
  }
  static Cell food() { return {state().food_col, state().food_row}; }

  PlayPlatform machine_{kNoonMs};
};

bool same(Cell a, Cell b) { return a.col == b.col && a.row == b.row; }

TEST_F(PlaceFood, DrawsOneLightGreenMarkAndBeepsOnceLeavingColourTenAndTheCursorBelow) {
  state().length = 5;  // all cells unset: the first roll stands
  console::set_color(14);
  game::place_food();
  const Cell first = food();
  EXPECT_TRUE(shows_char(console::display().pixels, first.row, first.col, kFoodMark, 10));
  EXPECT_EQ(machine_.beeps(), 1);
  EXPECT_EQ(console::display().current_color, 10);
  EXPECT_EQ(console::display().cursor_row, first.row + 1);
  EXPECT_EQ(console::display().cursor_col, 1);

  game::place_food();
  EXPECT_EQ(machine_.beeps(), 2);
  EXPECT_TRUE(shows_char(console::display().pixels, first.row, first.col, kFoodMark, 10))
      << "the previous mark stays until the caller erases it";
}

TEST_F(PlaceFood, OnePassReRollsOncePerMatchingCellAndNeverLooksBack) {
  // A seed whose first roll, re-roll and second re-roll are three different cells.
  double seed = 0;
  std::vector<double> u;
  Cell a{}, b{}, c{};
  for (;; seed += 1) {
    u = values_after(seed, 7);
    a = first_roll(u[0], u[1]);
    b = re_roll(u[2], u[3]);
    c = re_roll(u[4], u[5]);
    if (!same(a, b) && !same(b, c) && !same(a, c)) break;
  }
  const Cell same_col_other_row{a.col, static_cast<std::int16_t>(a.row == 3 ? 4 : a.row - 1)};
  const Cell same_row_other_col{static_cast<std::int16_t>(a.col == 2 ? 3 : a.col - 1), a.row};

  struct Case {
    const char* name;
    std::map<int, Cell> cells;  // body cells by index; the rest lie in column 35, never rolled
    Cell expected;
    int draws;  // random values used
  };
  const Case cases[] = {
      {"no cell matches", {}, a, 2},
      {"the head matches (after a meal)", {{1, a}}, b, 4},
      {"cell 7 matches", {{7, a}}, b, 4},
      {"cell 7, then cell 3 matches the re-roll: already passed", {{7, a}, {3, b}}, b, 4},
      {"cell 7, then cell 9 matches the re-roll", {{7, a}, {9, b}}, c, 6},
      {"same column, other row", {{7, same_col_other_row}}, a, 2},
      {"same row, other column", {{7, same_row_other_col}}, a, 2},
      {"the cell past the limit", {{11, a}}, a, 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    game::reset_state();
    state().length = 10;
    for (int i = 1; i <= 11; ++i) state().body(i) = {35, static_cast<std::int16_t>(2 + i)};
    for (const auto& [index, cell] : test.cells) state().body(index) = cell;
    values_after(seed, 0);
    game::place_food();
    EXPECT_TRUE(same(food(), test.expected))
        << "got " << food().col << "," << food().row << " want " << test.expected.col << ","
        << test.expected.row;
    EXPECT_EQ(console::random_unit(), u[static_cast<std::size_t>(test.draws)])
        << "the next value drawn shows how many the call used";
  }
}

TEST_F(PlaceFood, AMarkOnACellOfTheSnakeReplacesWhatTheCellShowed) {
  // The case above where the food stays on cell 3: its disc gives way to the mark.
  double seed = 0;
  Cell a{}, b{};
  for (;; seed += 1) {
    const auto u = values_after(seed, 4);
    a = first_roll(u[0], u[1]);
    b = re_roll(u[2], u[3]);
    if (!same(a, b)) break;
  }
  testing_support::lay_snake({{35, 3}, {35, 4}, b, {35, 6}, {35, 7}, {35, 8}, a}, game::kDown);
  values_after(seed, 0);
  game::place_food();
  ASSERT_TRUE(same(food(), b));
  EXPECT_TRUE(shows_char(console::display().pixels, b.row, b.col, kFoodMark, 10));
}

TEST_F(PlaceFood, HalfwayValuesRoundToTheEvenNeighbour) {
  // Values that put a roll exactly halfway: 30 * 0.75 + 2 = 24.5, 54 * 0.25 + 3 = 16.5,
  // 20 * 0.125 + 2 = 4.5, 40 * 0.1875 + 3 = 10.5. Each is found in the generator's sequence
  // (every multiple of 2^-24 comes once per period) and reached by drawing the values before it.
  constexpr double kSeed = 777;
  const auto position_of = [&](float value) {
    console::seed_random(kSeed);
    for (std::size_t i = 0; i < (std::size_t{1} << 24); ++i) {
      if (console::random_unit() == value) return i;
    }
    ADD_FAILURE() << "value " << value << " never drawn";
    return std::size_t{0};
  };
  // Draws `count` values after seeding, and returns the last two.
  const auto draw = [&](std::size_t count) {
    console::seed_random(kSeed);
    std::vector<double> last(2, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
      last[0] = last[1];
      last[1] = console::random_unit();
    }
    return last;
  };
  struct Case {
    const char* name;
    float value;
    std::size_t draw_index;  // 0, 1: the first roll's column and row; 2, 3: the re-roll's
    std::int16_t expected;
  };
  const Case cases[] = {
      {"first-roll column 24.5", 0.75f, 0, 24},
      {"first-roll row 16.5", 0.25f, 1, 16},
      {"re-roll column 4.5", 0.125f, 2, 4},
      {"re-roll row 10.5", 0.1875f, 3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t at = position_of(c.value);
    ASSERT_GE(at, c.draw_index);
    const std::size_t start = at - c.draw_index;  // the call's first value
    game::reset_state();
    state().length = 1;
    if (c.draw_index >= 2) {
      const auto before = draw(start + 2);  // the first roll's two values
      state().body(1) = first_roll(before[0], before[1]);
    }
    draw(start);
    game::place_food();
    EXPECT_EQ(c.draw_index % 2 == 0 ? state().food_col : state().food_row, c.expected);
  }
}

// Pearson's chi-squared statistic of the counts against the probabilities, and whether every
// count lies in the range.
double chi_squared(const std::map<int, int>& counts, int low, int high, int total) {
  double statistic = 0;
  for (int v = low; v <= high; ++v) {
    const double share = (v == low || v == high) ? 0.5 : 1.0;  // the ends are half as likely
    const double expected = total * share / (high - low);
    const auto found = counts.find(v);
    const double seen = found == counts.end() ? 0 : found->second;
    statistic += (seen - expected) * (seen - expected) / expected;
  }
  for (const auto& [value, count] : counts) {
    if (value < low || value > high) ADD_FAILURE() << "value " << value << " out of range";
  }
  return statistic;
}

// Upper 0.1% points of the chi-squared distribution for the degrees of freedom used here.
constexpr double kChi2_20 = 45.31, kChi2_30 = 59.70, kChi2_40 = 73.40, kChi2_54 = 90.57;

TEST_F(PlaceFood, FirstRollsAreUniformWithEndValuesHalfAsLikely) {
  constexpr int kCalls = 100'000;
  state().length = 5;
  console::seed_random(43'210.5);
  std::map<int, int> cols, rows;
  for (int i = 0; i < kCalls; ++i) {
    game::place_food();
    ++cols[state().food_col];
    ++rows[state().food_row];
  }
  EXPECT_LT(chi_squared(cols, 2, 32, kCalls), kChi2_30);
  EXPECT_LT(chi_squared(rows, 3, 57, kCalls), kChi2_54);
}

TEST_F(PlaceFood, ReRollsAreUniformWithEndValuesHalfAsLikely) {
  // Every call's first roll is made to hit the head: the values are known in advance, since an
  // equal seed gives an equal sequence.
  constexpr int kCalls = 100'000;
  const auto u = values_after(12'345.25, 4 * kCalls);
  state().length = 1;
  std::map<int, int> cols, rows;
  for (int i = 0; i < kCalls; ++i) {
    const auto k = static_cast<std::size_t>(4 * i);
    state().body(1) = first_roll(u[k], u[k + 1]);
    game::place_food();
    ++cols[state().food_col];
    ++rows[state().food_row];
  }
  EXPECT_LT(chi_squared(cols, 2, 22, kCalls), kChi2_20);
  EXPECT_LT(chi_squared(rows, 3, 43, kCalls), kChi2_40);
}

}  // namespace
