// Food placement: the rolls and their ranges, the one pass over the snake's cells with its
// re-rolls, the mark, the colour and the cursor it leaves, and the beep.
#include <gtest/gtest.h>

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
  // Seeds the generator, lays the snake's cells over the first 11 (the others in column 35,
  // where no roll lands) with a length of 10, and places the food.
  static Cell place_over(double seed, const std::map<int, Cell>& cells) {
    game::reset_state();
    state().length = 10;
    for (int i = 1; i <= 11; ++i) state().body(i) = {35, static_cast<std::int16_t>(2 + i)};
    for (const auto& [index, cell] : cells) state().body(index) = cell;
    console::seed_random(seed);
    game::place_food();
    return food();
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
  // The positions a seed's rolls give, as place_food itself gives them (the values behind them
  // are checked against the rules' table below): the first roll a when no cell matches, the
  // re-roll b when the head is on a, the second re-roll c when cells 1 and 2 are on a and b.
  // A seed whose three positions differ.
  double seed = 0;
  Cell a{}, b{}, c{};
  for (;; seed += 1) {
    a = place_over(seed, {});
    b = place_over(seed, {{1, a}});
    c = place_over(seed, {{1, a}, {2, b}});
    if (!same(a, b) && !same(b, c) && !same(a, c)) break;
  }
  const auto u = values_after(seed, 7);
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
    const Cell placed = place_over(seed, test.cells);
    EXPECT_TRUE(same(placed, test.expected))
        << "got " << placed.col << "," << placed.row << " want " << test.expected.col << ","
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
    a = place_over(seed, {});
    b = place_over(seed, {{1, a}});
    if (!same(a, b)) break;
  }
  testing_support::start_run(machine_);  // no marks of the calls above
  testing_support::lay_snake({{35, 3}, {35, 4}, b, {35, 6}, {35, 7}, {35, 8}, a}, game::kDown);
  console::seed_random(seed);
  game::place_food();
  ASSERT_TRUE(same(food(), b));
  EXPECT_TRUE(shows_char(console::display().pixels, b.row, b.col, kFoodMark, 10));
}

TEST_F(PlaceFood, RollsFollowTheTableAndHalfwayValuesGoToTheEvenNeighbour) {
  // Worked numbers of the rolls: first column round(30u + 2), first row round(54u + 3), re-rolled
  // column round(20u + 2), re-rolled row round(40u + 3). Each value is found in the generator's
  // sequence (every multiple of 2^-24 comes once in a period) and reached by drawing the values
  // before it.
  constexpr double kSeed = 777;
  constexpr float kStep = 0x1p-24f;
  struct Case {
    const char* name;
    float value;
    std::size_t draw_index;  // 0, 1: the first roll's column and row; 2, 3: the re-roll's
    std::int16_t expected;
  };
  const Case cases[] = {
      {"first column, u = 0: 2", 0.0f, 0, 2},
      {"first column, 9.5 to even 10", 0.25f, 0, 10},
      {"first column, 24.5 to even 24", 0.75f, 0, 24},
      {"first column, just above 24.5", 0.75f + kStep, 0, 25},
      {"first column, largest u: 31.99999821", 1.0f - kStep, 0, 32},
      {"first row, 16.5 to even 16", 0.25f, 1, 16},
      {"first row, 43.5 to even 44", 0.75f, 1, 44},
      {"first row, just below 43.5", 0.75f - kStep, 1, 43},
      {"first row, largest u: 56.9999968", 1.0f - kStep, 1, 57},
      {"re-rolled column, 4.5 to even 4", 0.125f, 2, 4},
      {"re-rolled column, 9.5 to even 10", 0.375f, 2, 10},
      {"re-rolled column, largest u: 21.9999988", 1.0f - kStep, 2, 22},
      {"re-rolled row, u = 0: 3", 0.0f, 3, 3},
      {"re-rolled row, 5.5 to even 6", 0.0625f, 3, 6},
      {"re-rolled row, 10.5 to even 10", 0.1875f, 3, 10},
      {"re-rolled row, largest u: 42.9999976", 1.0f - kStep, 3, 43},
  };
  // Where each value comes in the sequence after seeding, found in one pass.
  std::map<float, std::size_t> position;
  for (const Case& c : cases) position[c.value] = 0;
  console::seed_random(kSeed);
  std::size_t found = 0;
  for (std::size_t i = 0; i < (std::size_t{1} << 24) && found < position.size(); ++i) {
    const auto at = position.find(console::random_unit());
    if (at != position.end()) {
      at->second = i;
      ++found;
    }
  }
  ASSERT_EQ(found, position.size()) << "a value was never drawn";
  // Seeds and draws the values before the call's first one.
  const auto draw_to = [&](std::size_t start) {
    console::seed_random(kSeed);
    for (std::size_t i = 0; i < start; ++i) console::random_unit();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t at = position[c.value];
    ASSERT_GE(at, c.draw_index);
    const std::size_t start = at - c.draw_index;  // the call's first value
    game::reset_state();
    if (c.draw_index >= 2) {
      // The head on the first roll of these values, so that the call re-rolls.
      draw_to(start);
      game::place_food();
      state().length = 1;
      state().body(1) = food();
    }
    draw_to(start);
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
  // Each call's first roll is made to hit the head: an equal seed gives an equal sequence, so a
  // call without a snake shows where the same call with one will roll first.
  constexpr int kCalls = 100'000;
  std::map<int, int> cols, rows;
  for (int i = 0; i < kCalls; ++i) {
    const double seed = 12'345.25 + i;
    game::reset_state();
    console::seed_random(seed);
    game::place_food();
    state().length = 1;
    state().body(1) = food();
    console::seed_random(seed);
    game::place_food();
    ++cols[state().food_col];
    ++rows[state().food_row];
  }
  EXPECT_LT(chi_squared(cols, 2, 22, kCalls), kChi2_20);
  EXPECT_LT(chi_squared(rows, 3, 43, kCalls), kChi2_40);
}

}  // namespace
