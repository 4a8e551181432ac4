// The frame loop, frame by frame: the first frames, the walls and the body, steering, meals,
// food under the snake, the pacing wait and the full body table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/display.hpp"
#include "console/input.hpp"
#include "game/play.hpp"
#include "game/state.hpp"
#include "platform/headless/screen_text.hpp"
#include "support/play_harness.hpp"

namespace {

using game::Cell;
using game::state;
using platform::KeyPair;
using testing_support::Game;
using testing_support::is_blank;
using testing_support::kDownKey;
using testing_support::kEscKey;
using testing_support::kLeftKey;
using testing_support::kNoonMs;
using testing_support::kRightKey;
using testing_support::kUpKey;
using testing_support::lay_snake;
using testing_support::shows_char;
using testing_support::shows_disc;
using testing_support::shows_only_disc;
using testing_support::shows_text;

constexpr std::uint8_t kFoodMark = 0xF8;
constexpr std::int64_t kTickMs = 55;  // clock starts one timer tick apart give different seeds

// The first clock start, in steps of one timer tick from noon, whose game (at speed 101)
// satisfies `wanted` after its set-up. Searching keeps the scenarios independent of the
// particular random generator.
std::int64_t clock_where(const std::function<bool(Game&)>& wanted) {
  for (int i = 0; i < 200'000; ++i) {
    const std::int64_t clock = kNoonMs + i * kTickMs;
    Game game(101, clock);
    if (wanted(game)) return clock;
  }
  ADD_FAILURE() << "no clock start gives the scenario";
  return kNoonMs;
}

// A first food in columns 28 to 32 and off row 30: clear of column 25 below the start, of the
// row of the start and of the blocks left of column 26.
std::int64_t quiet_clock() {
  static const std::int64_t clock =
      clock_where([](Game&) { return state().food_col >= 28 && state().food_row != 30; });
  return clock;
}

Cell head_cell() {
  return {static_cast<std::int16_t>(state().head_col), static_cast<std::int16_t>(state().head_row)};
}

bool same(Cell a, Cell b) { return a.col == b.col && a.row == b.row; }

TEST(SetUp, TheFirstFoodBeepsAfterThePanelAndBeforeTheBoxAndTheScore) {
  testing_support::PlayPlatform machine(kNoonMs);
  testing_support::start_run(machine);
  console::locate(40, 5);
  console::print_text("left over from the menu screen", console::EndOfLine::yes);
  platform::Pixels at_beep{};
  machine.on_bell = [&] { at_beep = console::display().pixels; };
  game::set_up_game();
  ASSERT_EQ(machine.beeps(), 1);
  EXPECT_TRUE(shows_text(at_beep, 3, 45, "Kiemura 1.0", 15));
  EXPECT_TRUE(is_blank(at_beep, 40, 5)) << "the screen was cleared";
  EXPECT_EQ(testing_support::pixel(at_beep, 7, 15), 0) << "the box comes after the beep";
  EXPECT_TRUE(is_blank(at_beep, 1, 2)) << "and so does the score";
  const auto& screen = console::display().pixels;
  EXPECT_EQ(testing_support::pixel(screen, 7, 15), 4);
  EXPECT_EQ(testing_support::pixel(screen, 300, 457), 4);
  EXPECT_TRUE(shows_text(screen, 1, 1, " 0 ", 10));
  EXPECT_TRUE(shows_char(screen, state().food_row, state().food_col, kFoodMark, 10));
  EXPECT_EQ(state().length, 5);
  EXPECT_EQ(state().head_col, 25);
  EXPECT_EQ(state().head_row, 30);
  EXPECT_EQ(state().direction, game::kDown);
}

TEST(FirstFrames, TheSnakeGrowsFromOneDiscToFiveAndTheSixthFrameErasesTheFirst) {
  Game game(100, quiet_clock());
  EXPECT_TRUE(shows_char(game.screen(), 1, 2, '0', 10));  // the first score, light green
  for (int frame = 1; frame <= 7; ++frame) {
    ASSERT_TRUE(game.frame());
    const int head_row = 30 + frame;
    for (int row = 31; row <= head_row; ++row) {
      const bool erased = row <= head_row - 5;
      EXPECT_EQ(is_blank(game.screen(), row, 25), erased) << "frame " << frame << " row " << row;
      if (!erased) {
        EXPECT_TRUE(shows_only_disc(game.screen(), row, 25)) << frame << " " << row;
      }
    }
    EXPECT_TRUE(is_blank(game.screen(), 30, 25)) << "the starting cell is never drawn";
  }
}

TEST(FirstFrames, StraightDownDrawsRows31To57AndDiesInFrame28) {
  Game game(101, quiet_clock());
  for (int frame = 1; frame <= 27; ++frame) {
    ASSERT_TRUE(game.frame()) << "died in frame " << frame;
    EXPECT_TRUE(shows_only_disc(game.screen(), 30 + frame, 25)) << frame;
  }
  EXPECT_FALSE(game.frame());
  EXPECT_EQ(game.frames(), 28);
  EXPECT_TRUE(shows_only_disc(game.final_screen(), 57, 25)) << "the last disc stays";
  EXPECT_EQ(platform::headless::cell_colour(game.final_screen(), 58, 25), 4) << "only the red wall";
  EXPECT_EQ(state().head_row, 58);
  EXPECT_EQ(state().body(1).row, 57) << "the fatal position is not stored";
}

// Every end of a game: the texts of the game-over screen over the play screen.
void expect_game_over_screen(const Game& game, const std::string& score_text) {
  ASSERT_TRUE(game.over());
  const auto& screen = game.final_screen();
  EXPECT_TRUE(shows_text(screen, 25, 15, "GAME OVER", 14));
  EXPECT_TRUE(shows_text(screen, 26, 12, "Sait " + score_text + " pistett\x84", 14));
}

TEST(GameEnds, EscEachWallAndTheBodyReachTheSameGameOverScreen) {
  struct Case {
    const char* name;
    std::vector<std::vector<KeyPair>> keys;  // by frame, from frame 1
    int frames;                              // the frame in which the game ends
    Cell last_head;                          // the head as last stored
  };
  const Case cases[] = {
      {"Esc", {{kEscKey}}, 1, {0, 0}},
      {"bottom wall", {}, 28, {25, 57}},
      {"left wall", {{kLeftKey}}, 24, {2, 30}},
      {"right wall", {{kRightKey}}, 13, {37, 30}},
      {"top wall", {{kLeftKey}, {kUpKey}}, 29, {24, 3}},
      {"body", {{}, {kLeftKey}, {kUpKey}, {kRightKey}, {kDownKey}}, 5, {25, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game(101, quiet_clock());
    for (std::size_t f = 0; f < 100 && !game.over(); ++f) {
      if (f < c.keys.size()) {
        for (const KeyPair key : c.keys[f]) game.machine().type(key);
      }
      game.frame();
    }
    EXPECT_EQ(game.frames(), c.frames);
    EXPECT_TRUE(same(state().body(1), c.last_head));
    expect_game_over_screen(game, "0");
    EXPECT_EQ(game.machine().beeps(), 1);
  }
}

TEST(GameEnds, EscEndsTheGameBeforeTheHeadMoves) {
  Game game(101, quiet_clock());
  EXPECT_FALSE(game.frame({kEscKey}));
  EXPECT_EQ(state().head_row, 30);
  for (int row = 3; row <= 57; ++row) {
    for (int col = 2; col <= 37; ++col) {
      EXPECT_FALSE(shows_disc(game.final_screen(), row, col)) << row << "," << col;
    }
  }
}

TEST(Steering, ArrowsTurnExceptStraightBackAndOtherKeysAreTakenAndIgnored) {
  constexpr KeyPair kOne{'1', 0x02}, kTwo{'2', 0x03}, kThree{'3', 0x04}, kLetterK{'K', 0x25},
      kEnter{0x0D, 0x1C}, kBreak{0, 0}, kF1{0, 0x3B}, kGreyLeft{0xE0, 0x4B}, kKeypadFour{'4', 0x4B};
  struct Case {
    const char* name;
    std::vector<std::vector<KeyPair>> keys;  // by frame, from frame 1
    std::string moves;                       // the move of each frame: R D L U
  };
  const Case cases[] = {
      {"up while going down", {{}, {kUpKey}}, "DDD"},
      {"down while going down", {{}, {kDownKey}}, "DDD"},
      {"left while going right", {{kRightKey}, {kLeftKey}}, "RRR"},
      {"right while going right", {{kRightKey}, {kRightKey}}, "RRR"},
      {"right while going left", {{kLeftKey}, {kRightKey}}, "LLL"},
      {"down while going up", {{kLeftKey}, {kUpKey}, {kDownKey}}, "LUUU"},
      {"up then left in one frame", {{kRightKey}, {}, {kUpKey, kLeftKey}}, "RRULL"},
      {"three arrows in one frame", {{kRightKey, kUpKey, kLeftKey}}, "RULL"},
      {"menu digit 1", {{kOne, kRightKey}}, "DRR"},
      {"menu digits 2 and 3", {{kTwo, kThree, kLeftKey}}, "DDLL"},
      {"letter K is not the left arrow", {{kLetterK, kEnter, kRightKey}}, "DDRR"},
      {"Ctrl+Break and F1", {{kBreak, kF1, kRightKey}}, "DDRR"},
      {"grey left arrow", {{kGreyLeft}}, "LL"},
      {"keypad 4 with Num Lock on", {{kKeypadFour}}, "DD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game game(101, quiet_clock());
    for (std::size_t f = 0; f < c.moves.size(); ++f) {
      if (f < c.keys.size()) {
        for (const KeyPair key : c.keys[f]) game.machine().type(key);
      }
      const std::size_t waiting = game.machine().keys_waiting();
      const Cell before = head_cell();
      ASSERT_TRUE(game.frame());
      EXPECT_EQ(game.machine().keys_waiting(), waiting == 0 ? 0 : waiting - 1)
          << "one key is taken in each frame";
      const Cell after = head_cell();
      const int dc = after.col - before.col, dr = after.row - before.row;
      const char move = dc == 1 ? 'R' : dc == -1 ? 'L' : dr == 1 ? 'D' : dr == -1 ? 'U' : '?';
      EXPECT_EQ(move, c.moves[f]) << "frame " << f + 1;
    }
  }
}

// Keys that steer a snake from the start round a block: the arrow for each change of direction.
std::vector<std::vector<KeyPair>> keys_for_moves(const std::string& moves) {
  std::vector<std::vector<KeyPair>> keys;
  char direction = 'D';
  for (const char move : moves) {
    std::vector<KeyPair> frame;
    if (move != direction) {
      frame.push_back(move == 'R'   ? kRightKey
                      : move == 'L' ? kLeftKey
                      : move == 'U' ? kUpKey
                                    : kDownKey);
    }
    direction = move;
    keys.push_back(frame);
  }
  return keys;
}

// Runs the repeated moves for `frames` frames; the number of frames played.
int run_round(Game& game, const std::string& lap, int frames) {
  std::string moves;
  while (static_cast<int>(moves.size()) < frames) moves += lap;
  const auto keys = keys_for_moves(moves.substr(0, static_cast<std::size_t>(frames)));
  for (const auto& frame_keys : keys) {
    for (const KeyPair key : frame_keys) game.machine().type(key);
    if (!game.frame()) break;
  }
  return game.frames();
}

TEST(Blocks, AFiveCellSnakeLivesRoundTwoByThreeAndDiesRoundTwoByTwo) {
  {
    Game game(101, quiet_clock());
    EXPECT_EQ(run_round(game, "DDLUUR", 1200), 1200);
    EXPECT_FALSE(game.over());
    EXPECT_EQ(state().length, 5);
  }
  {
    Game game(101, quiet_clock());
    EXPECT_EQ(run_round(game, "DLUR", 100), 5) << "the fifth frame meets the fifth cell";
    EXPECT_TRUE(game.over());
  }
}

const std::set<std::pair<int, int>> kTwoByThreeLap{{25, 31}, {25, 32}, {24, 32},
                                                   {24, 31}, {24, 30}, {25, 30}};

// A first food directly below the start, and a second one off column 25 and off the lap round
// the 2 x 3 block left of it.
std::int64_t first_frame_meal_clock() {
  static const std::int64_t clock = clock_where([](Game& game) {
    if (state().food_col != 25 || state().food_row != 31) return false;
    game.frame();
    return state().food_col != 25 && !kTwoByThreeLap.count({state().food_col, state().food_row});
  });
  return clock;
}

TEST(Blocks, ASixCellSnakeEntersTheCellItsTailHasJustLeft) {
  Game game(101, first_frame_meal_clock());
  ASSERT_EQ(run_round(game, "DDLUUR", 1200), 1200);
  EXPECT_EQ(state().length, 6);
  EXPECT_EQ(state().score, 1);
  // Each frame the head takes the cell cleared at the start of the same frame.
  std::set<std::pair<int, int>> cells;
  for (int i = 1; i <= 6; ++i) cells.insert({state().body(i).col, state().body(i).row});
  EXPECT_EQ(cells, kTwoByThreeLap);
}

TEST(Meals, AFirstFrameMealScoresInLightGreen) {
  Game game(101, first_frame_meal_clock());
  EXPECT_TRUE(shows_char(game.screen(), 31, 25, kFoodMark, 10));
  platform::Pixels at_beep{};
  game.machine().on_bell = [&] { at_beep = game.screen(); };
  ASSERT_TRUE(game.frame());
  EXPECT_EQ(game.machine().beeps(), 2);
  EXPECT_TRUE(shows_text(at_beep, 1, 1, " 1 ", 10));
  EXPECT_TRUE(is_blank(at_beep, 31, 25)) << "the eaten mark is cleared before the disc";
  EXPECT_TRUE(shows_char(at_beep, state().food_row, state().food_col, kFoodMark, 10));
  EXPECT_TRUE(shows_only_disc(game.screen(), 31, 25));
  EXPECT_EQ(state().length, 6);
}

TEST(Meals, AMealScoresInYellowClearsTheMarkPlacesANewOneAndTheNextFrameClearsNothing) {
  // A first food straight below the start, reached once the tail has begun to move, and a
  // second one away from column 25.
  int meal_frame = 0;
  const std::int64_t clock = clock_where([&](Game& game) {
    if (state().food_col != 25 || state().food_row < 37 || state().food_row > 50) return false;
    meal_frame = state().food_row - 30;
    game.play_out(meal_frame);
    return !game.over() && state().score == 1 && state().food_col != 25;
  });
  Game game(101, clock);
  const int food_row = state().food_row;
  for (int f = 1; f < meal_frame; ++f) ASSERT_TRUE(game.frame());
  EXPECT_TRUE(shows_char(game.screen(), food_row, 25, kFoodMark, 10));

  platform::Pixels at_beep{};
  game.machine().on_bell = [&] { at_beep = game.screen(); };
  ASSERT_TRUE(game.frame());
  EXPECT_EQ(game.machine().beeps(), 2);
  EXPECT_TRUE(shows_text(at_beep, 1, 1, " 1 ", 14)) << "the score goes up at once, in yellow";
  EXPECT_TRUE(is_blank(at_beep, food_row, 25)) << "the mark is cleared, the disc not yet drawn";
  EXPECT_TRUE(shows_char(at_beep, state().food_row, state().food_col, kFoodMark, 10));
  EXPECT_TRUE(shows_only_disc(game.screen(), food_row, 25));
  EXPECT_TRUE(is_blank(game.screen(), food_row - 5, 25)) << "the meal frame erased as usual";

  ASSERT_TRUE(game.frame());
  for (int row = food_row - 4; row <= food_row + 1; ++row) {
    EXPECT_TRUE(shows_only_disc(game.screen(), row, 25)) << "nothing cleared; row " << row;
  }
  ASSERT_TRUE(game.frame());
  EXPECT_TRUE(is_blank(game.screen(), food_row - 4, 25)) << "the tail moves again";
  EXPECT_EQ(state().length, 6);
  EXPECT_EQ(state().score, 1);
}

// The first and second positions that place_food would roll from the generator seeded with
// `seed`: the first roll and the re-roll.
std::pair<Cell, Cell> rolls_after_seed(double seed) {
  console::seed_random(seed);
  double u[4];
  for (double& value : u) value = console::random_unit();
  const auto round16 = [](double v) { return static_cast<std::int16_t>(std::nearbyint(v)); };
  return {{round16(30 * u[0] + 2), round16(54 * u[1] + 3)},
          {round16(20 * u[2] + 2), round16(40 * u[3] + 3)}};
}

TEST(FoodUnderTheSnake, FoodReRolledOntoTheHeadIsHiddenStaysAndIsEatenLater) {
  // A seed whose first roll lies a little above its re-roll, so that a short snake can come
  // down past the first roll's cell and step onto the re-roll's cell.
  double seed = 0;
  Cell first{}, second{};
  for (;; seed += 1) {
    ASSERT_LT(seed, 100'000) << "no seed gives the scenario";
    std::tie(first, second) = rolls_after_seed(seed);
    const int n = std::abs(first.col - second.col) + second.row - first.row + 1;
    if (first.row >= 4 && second.row >= first.row + 2 && second.row - first.row <= 8 &&
        std::abs(first.col - second.col) <= 6 && second.row + n <= 57) {
      break;
    }
  }
  Game game(101, quiet_clock());
  // The snake, tail first: a cell above the first roll's cell, that cell, along its row to the
  // re-roll's column, then down to just above the re-roll's cell.
  std::vector<Cell> tail_first{{first.col, static_cast<std::int16_t>(first.row - 1)}, first};
  const int step = second.col > first.col ? 1 : -1;
  for (int col = first.col; col != second.col;) {
    col += step;
    tail_first.push_back({static_cast<std::int16_t>(col), first.row});
  }
  for (int row = first.row + 1; row < second.row; ++row) {
    tail_first.push_back({second.col, static_cast<std::int16_t>(row)});
  }
  const std::vector<Cell> newest_first(tail_first.rbegin(), tail_first.rend());
  const int n = static_cast<int>(newest_first.size());
  lay_snake(newest_first, game::kDown);
  state().food_col = second.col;
  state().food_row = second.row;
  const int score = state().score;

  // The meal: after the shift the first roll's cell is the second last of the snake, the
  // re-roll lands on the head, and only the unset cell past the tail is compared with it.
  console::seed_random(seed);
  ASSERT_TRUE(game.frame());
  EXPECT_EQ(state().score, score + 1);
  EXPECT_EQ(state().length, n + 1);
  EXPECT_TRUE(same({state().food_col, state().food_row}, second)) << "the food is on the head";
  EXPECT_TRUE(same(head_cell(), second));
  EXPECT_TRUE(shows_disc(game.screen(), second.row, second.col)) << "drawn over the mark";
  EXPECT_EQ(game.machine().beeps(), 2);

  // Down n, right, up n and left: back into the food's cell once the tail has passed it.
  const int m = n;
  std::string moves = std::string(static_cast<std::size_t>(m), 'D') + "R" +
                      std::string(static_cast<std::size_t>(m), 'U') + "L";
  const auto keys = keys_for_moves(moves);
  for (int f = 1; f <= 2 * m + 2; ++f) {
    for (const KeyPair key : keys[static_cast<std::size_t>(f - 1)]) game.machine().type(key);
    ASSERT_TRUE(game.frame()) << "died " << f << " frames after the meal";
    if (f == n + 1) {
      EXPECT_TRUE(is_blank(game.screen(), second.row, second.col)) << "the tail erased it";
    }
    if (f < 2 * m + 2) {
      EXPECT_TRUE(same({state().food_col, state().food_row}, second)) << "the position stays";
      EXPECT_EQ(state().score, score + 1);
    }
  }
  EXPECT_TRUE(same(head_cell(), second));
  EXPECT_EQ(state().score, score + 2) << "eaten as a visible food would be";
  EXPECT_EQ(game.machine().beeps(), 3);
  EXPECT_FALSE(same({state().food_col, state().food_row}, second)) << "a new food was placed";
}

TEST(FoodUnderTheSnake, AHeadEnteringABodyCellWithTheFoodEatsAndThenDies) {
  Game game(101, quiet_clock());
  ASSERT_TRUE(game.frame());
  // The food comes to lie on the snake's first cell, its mark printed over the disc there, as
  // place_food leaves a position that matched only a cell already passed.
  state().food_col = 25;
  state().food_row = 31;
  console::set_color(10);
  console::locate(31, 25);
  console::print_text("\xF8", console::EndOfLine::yes);
  ASSERT_TRUE(shows_char(game.screen(), 31, 25, kFoodMark, 10));
  ASSERT_EQ(run_round(game, "LURD", 4), 5) << "round the 2 x 2 block into the first cell";
  EXPECT_TRUE(game.over());
  EXPECT_EQ(state().score, 1) << "the final score counts that food";
  EXPECT_EQ(game.machine().beeps(), 2);
  EXPECT_TRUE(shows_only_disc(game.final_screen(), 31, 25)) << "the disc is drawn before dying";
  EXPECT_TRUE(shows_text(game.final_screen(), 1, 1, " 1 ", 14));
  expect_game_over_screen(game, "1");
}

TEST(Pacing, FramesPerVirtualSecondFollowTheSpeed) {
  // The clock steps once a timer tick, 18.2065 times a second; a frame waits for the first
  // reading at least 1.01 - speed / 100 seconds after it began to wait, and at speed 101 or
  // more it ends at its first reading: one key poll and two clock reads, 3 ms.
  constexpr double kTicksPerSecond = 1193180.0 / 65536.0;
  struct Case {
    float speed;
    double frames_per_second;
  };
  const Case cases[] = {
      {1, kTicksPerSecond / 19},     // 1.00 s: 18 ticks read 0.98 or 0.99, 19 read 1.04 or 1.05
      {50, kTicksPerSecond / 10},    // 0.51 s: 9 ticks read 0.49 or 0.50
      {50.5, kTicksPerSecond / 10},  // 0.505 s
      {100, kTicksPerSecond},        // 0.01 s: the next step of the clock
      {100.5, kTicksPerSecond},      // 0.005 s
      {101, 1000.0 / 3},             // no wait
      {0, kTicksPerSecond / 19},     // 1.01 s
      {-100, kTicksPerSecond / 37},  // 2.01 s: 36 ticks read 1.97 or 1.98
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Game game(c.speed, quiet_clock());
    for (int f = 0; f < 2; ++f) ASSERT_TRUE(game.frame());
    const std::int64_t start = game.machine().now_ms();
    for (int f = 0; f < 20; ++f) ASSERT_TRUE(game.frame());
    const double seconds = static_cast<double>(game.machine().now_ms() - start) / 1000;
    EXPECT_NEAR(20 / seconds, c.frames_per_second, c.frames_per_second * 0.01);
  }
}

TEST(Pacing, AWaitAcrossMidnightLastsItsDelay) {
  Game game(1, 23 * 3600'000LL + 59 * 60'000 + 50'000);  // 23:59:50
  game.machine().read_limit = 2'000'000;
  std::int64_t last = game.machine().now_ms();
  for (int f = 1; f <= 20; ++f) {
    ASSERT_TRUE(game.frame());
    const std::int64_t now = game.machine().now_ms();
    if (f > 1) {
      // 19 ticks, give or take the short last tick of the day and the clock's coarser
      // steps near 86,400
      EXPECT_GE(now - last, 930) << "frame " << f;
      EXPECT_LE(now - last, 1110) << "frame " << f;
    }
    last = now;
  }
}

TEST(Pacing, ADeadlineBeyondTheEndOfTheDayEndsAfterTheDelay) {
  // Speed -6000: 61.01 s, begun a minute before midnight.
  Game game(-6000, 23 * 3600'000LL + 59 * 60'000);
  game.machine().read_limit = 1'000'000;
  ASSERT_TRUE(game.frame());
  // A reading lags the time by up to one tick, at either end of the wait.
  const std::int64_t first = game.machine().now_ms();
  EXPECT_NEAR(first, 61'010, 70);
  ASSERT_TRUE(game.frame());
  EXPECT_NEAR(game.machine().now_ms() - first, 61'010, 70);
}

TEST(FullTable, AMealWithTheTableFullScoresWithoutGrowing) {
  // A serpentine snake filling rows 57 upwards, its head moving along row 30.
  const auto serpentine = [](int cells) {
    std::vector<Cell> tail_first;
    for (int k = 0; static_cast<int>(tail_first.size()) < cells; ++k) {
      const auto row = static_cast<std::int16_t>(57 - k);
      for (int i = 0; i < 36 && static_cast<int>(tail_first.size()) < cells; ++i) {
        const auto col = static_cast<std::int16_t>(k % 2 == 0 ? 2 + i : 37 - i);
        tail_first.push_back({col, row});
      }
    }
    return std::vector<Cell>(tail_first.rbegin(), tail_first.rend());
  };
  struct Case {
    int length;
    int score;
    int new_length;
    int new_score;
  };
  const Case cases[] = {
      {999, 994, 1000, 995},       // the meal that fills the table
      {1000, 995, 1000, 996},      // a meal with the table full
      {1000, 32767, 1000, 32767},  // and with the score at its largest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SCOPED_TRACE(c.score);
    Game game(101, quiet_clock());
    const auto snake = serpentine(c.length);
    ASSERT_EQ(snake.front().row, 30);
    lay_snake(snake, game::kLeft);
    state().score = static_cast<std::int16_t>(c.score);
    state().food_col = static_cast<std::int16_t>(state().head_col - 1);
    state().food_row = 30;
    ASSERT_TRUE(game.frame());
    EXPECT_EQ(state().length, c.new_length);
    EXPECT_EQ(state().score, c.new_score);
    // The frame after a meal clears nothing while the snake grows, and erases the tail when
    // the table was full already.
    const Cell next_tail = snake[snake.size() - 2];
    const bool full = c.length == 1000;
    for (int f = 0; f < 3; ++f) {
      state().food_col = 2;
      state().food_row = 3;
      ASSERT_TRUE(game.frame());
      if (f == 0) {
        EXPECT_EQ(is_blank(game.screen(), next_tail.row, next_tail.col), full);
      }
      EXPECT_EQ(state().length, 1000);
      EXPECT_EQ(state().score, c.new_score);
    }
    EXPECT_TRUE(is_blank(game.screen(), next_tail.row, next_tail.col));
  }
}

}  // namespace
