// The best games: the ranking and the caps, the folder's place and its lock, games played from
// the title screen and kept through the same code as the end of a window run, and a folder that
// was damaged, edited or cannot be written.
#include "app/best_games.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/keeping.hpp"
#include "app/scores_mode.hpp"
#include "game/state.hpp"
#include "support/autopilot.hpp"
#include "support/environment.hpp"
#include "support/files.hpp"
#include "support/lock_probe.hpp"
#include "support/play_harness.hpp"
#include "support/process.hpp"
#include "support/recording_text.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using app::KeptGame;
using testing_support::Autopilot;

const std::string kRecordings = std::string(KIEMURA_TEST_DIR) + "/recordings/";

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

KeptGame game(int score, float speed, std::int64_t duration_us, std::int64_t ended,
              const std::string& file = "") {
  KeptGame kept;
  kept.score = score;
  kept.speed = speed;
  kept.duration_us = duration_us;
  kept.ended = ended;
  kept.file = file.empty() ? std::to_string(score) + "-" + std::to_string(ended) + ".rec" : file;
  kept.size = 1000;
  return kept;
}

TEST(BestGamesRanking, ScoreThenHigherSpeedThenShorterThenEarlier) {
  struct Case {
    const char* what;
    KeptGame above, below;
  };
  const Case cases[] = {
      {"the higher score", game(5, 10, 9, 9), game(4, 99, 1, 1)},
      {"at an equal score the higher speed", game(5, 60, 9, 9), game(5, 50, 1, 1)},
      {"a speed above 100 like any other", game(5, 150, 9, 9), game(5, 100, 1, 1)},
      {"a negative speed below", game(5, 1, 9, 9), game(5, -1e9f, 1, 1)},
      {"then the shorter game", game(5, 50, 1, 9), game(5, 50, 2, 1)},
      {"then the earlier one", game(5, 50, 1, 1), game(5, 50, 1, 2)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(app::ranks_above(c.above, c.below)) << c.what;
    EXPECT_FALSE(app::ranks_above(c.below, c.above)) << c.what;
  }
}

TEST(BestGamesRanking, ASpeedIsTheNumberAsTheGameTookIt) {
  struct Case {
    const char* given;
    float speed;
    const char* shown;
  };
  const Case cases[] = {
      {"50", 50, "50"},        {"50.0", 50, "50"},        {"+50", 50, "50"},
      {"50.5", 50.5f, "50.5"}, {"-1e9", -1e9f, "-1e+09"}, {"1000", 1000, "1000"},
  };
  for (const Case& c : cases) {
    const auto parsed = app::parse_speed(c.given);
    ASSERT_TRUE(parsed) << c.given;
    EXPECT_EQ(*parsed, c.speed) << c.given;
    EXPECT_EQ(app::speed_text(*parsed), c.shown) << c.given;
  }
  for (const char* bad : {"", "fast", "50x", "1e99", "nan", "--5"}) {
    EXPECT_FALSE(app::parse_speed(bad)) << bad;
  }
}

// The files of `games`, in their order.
std::vector<std::string> files_of(const std::vector<KeptGame>& games) {
  std::vector<std::string> files;
  for (const KeptGame& kept : games) files.push_back(kept.file);
  return files;
}

TEST(BestGamesCaps, TenAtEachSpeedTenOfAllAndTheLast) {
  std::vector<KeptGame> games;
  // Fifteen at speed 50 and at speed 60, each a point apart; five at five more speeds.
  for (int i = 0; i < 15; ++i) {
    games.push_back(game(100 + i, 50, 1, i));
    games.push_back(game(200 + i, 60, 1, i));
  }
  for (int i = 0; i < 5; ++i) games.push_back(game(1, static_cast<float>(i + 1), 1, i));
  games.push_back(game(0, 50, 1, 99, "the-last.rec"));
  games.back().last = true;
  const auto kept = app::choose_kept(games);
  std::vector<std::string> expected;
  for (int i = 14; i >= 5; --i)
    expected.push_back(std::to_string(200 + i) + "-" + std::to_string(i) + ".rec");
  for (int i = 14; i >= 5; --i)
    expected.push_back(std::to_string(100 + i) + "-" + std::to_string(i) + ".rec");
  for (int i = 4; i >= 0; --i) expected.push_back("1-" + std::to_string(i) + ".rec");
  expected.push_back("the-last.rec");
  EXPECT_EQ(files_of(kept), expected);
}

TEST(BestGamesCaps, BeyondTheBoundTheLowestRankedGoFirstButNeverTheLast) {
  // Each at a speed of its own: all would be kept but for the bound on their number.
  std::vector<KeptGame> games;
  const int count = static_cast<int>(app::kMostKeptGames) + 20;
  for (int i = 0; i < count; ++i) games.push_back(game(i, static_cast<float>(i), 1, 0));
  games[0].last = true;
  auto kept = app::choose_kept(games);
  ASSERT_EQ(kept.size(), app::kMostKeptGames);
  EXPECT_EQ(kept.back().file, games[0].file);  // the last one played, lowest of all
  EXPECT_EQ(kept[kept.size() - 2].score, 21);  // scores 1 to 20 went

  // And on their bytes: three recordings too big together.
  games = {game(3, 1, 1, 0), game(2, 2, 1, 0), game(1, 3, 1, 0)};
  for (KeptGame& kept_game : games) kept_game.size = app::kMostKeptBytes / 2;
  games[2].last = true;
  kept = app::choose_kept(games);
  EXPECT_EQ(files_of(kept), (std::vector<std::string>{games[0].file, games[2].file}));
}

class BestGamesFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    environment_.set(kDataVariable, (scratch_.path() / "data").string());
    folder_ = scratch_.path() / "data" / kFolderName;
  }

  // Where the folder's place comes from, and the folder's name in it.
#ifdef _WIN32
  static constexpr const char* kDataVariable = "LOCALAPPDATA";
  static constexpr const char* kFolderName = "Kiemura";
#else
  static constexpr const char* kDataVariable = "XDG_DATA_HOME";
  static constexpr const char* kFolderName = "kiemura";
#endif

  // One game from the title screen, kept as the end of a window run keeps it; the score the
  // game showed at its end.
  int play(const std::string& speed, int score, std::string* title = nullptr) {
    Autopilot machine(speed, score, 10 * 3600 * 1000 + 7919 * ++games_);
    std::ostringstream err;
    app::KeptRun run(app::Keep::yes, err);
    // The title at game over, as the window would show it.
    struct Titles : public platform::Platform {
      explicit Titles(Autopilot& inner) : inner(inner) {}
      void attach_screen(const platform::Pixels& p) override { inner.attach_screen(p); }
      std::optional<platform::KeyPair> take_key() override { return inner.take_key(); }
      void discard_keys() override { inner.discard_keys(); }
      std::uint64_t key_downs() override { return inner.key_downs(); }
      std::uint64_t key_downs_at_start() override { return inner.key_downs_at_start(); }
      std::int64_t time_of_day_us() override { return inner.time_of_day_us(); }
      void bell() override {}
      void set_title(const std::string& text) override { title = text; }
      Autopilot& inner;
      std::string title;
    } shown(machine);
    const app::Outcome outcome = run.run(shown, nullptr);
    EXPECT_EQ(outcome.status, 0);
    run.keep_game(err);
    EXPECT_EQ(err.str(), "");
    if (title != nullptr) *title = shown.title;
    return machine.seen_score();
  }

  std::vector<KeptGame> load(std::string* said = nullptr) {
    std::ostringstream err;
    app::BestGamesFolder folder(folder_.string());
    auto games = folder.load(err);
    if (said != nullptr) *said = err.str();
    return games;
  }

  // The recordings in the folder, by name.
  std::vector<std::string> recordings() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().extension() == ".rec") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testing_support::ScratchDir scratch_{"kiemura_best"};
  testing_support::Environment environment_;
  fs::path folder_;
  int games_ = 0;
};

// (score, speed) of each game, best first.
std::vector<std::pair<int, float>> results(const std::vector<KeptGame>& games) {
  std::vector<std::pair<int, float>> list;
  for (const KeptGame& kept : games) list.emplace_back(kept.score, kept.speed);
  return list;
}

TEST_F(BestGamesFolderTest, TheFolderIsInTheUsersDataFolderMadeWithWhatIsMissingAboveIt) {
  const fs::path data = scratch_.path() / "new" / "data";
  environment_.set(kDataVariable, data.string());
  const fs::path folder = data / kFolderName;
  EXPECT_EQ(app::best_games_folder(), folder.string());
  std::ostringstream out, err;
  ASSERT_EQ(app::keep_recordings({kRecordings + "turn_into_the_top_wall.rec"}, out, err), 0)
      << err.str();
  EXPECT_TRUE(fs::is_directory(folder));
  // Listed with the path of its recording.
  std::ostringstream listed, said;
  EXPECT_EQ(app::print_scores(std::nullopt, listed, said), 0) << said.str();
  const std::string table = listed.str();
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1) << table;
  EXPECT_NE(table.find("  " + (folder / "game-").string()), std::string::npos) << table;
  EXPECT_EQ(said.str(), "");
  // A relative path is not taken.
  environment_.set(kDataVariable, "relative");
#ifdef _WIN32
  // The known folder instead.
  const std::string known = app::best_games_folder();
  EXPECT_EQ(known.find("relative"), std::string::npos) << known;
  ASSERT_GT(known.size(), 8U);
  EXPECT_EQ(known.substr(known.size() - 8), "\\Kiemura") << known;
#else
  environment_.set("HOME", "/home/someone");
  EXPECT_EQ(app::best_games_folder(), "/home/someone/.local/share/kiemura");
  environment_.unset("HOME");
  EXPECT_EQ(app::best_games_folder(), "");
  std::ostringstream none;
  EXPECT_EQ(app::print_scores(std::nullopt, listed, none), 2);
  EXPECT_EQ(none.str(), "kiemura: there is no home directory to keep the best games in\n");
#endif
}

TEST_F(BestGamesFolderTest, TheFolderIsLockedFromOpeningUntilItGoes) {
  std::string message;
  const std::string text =
      testing_support::file_contents(kRecordings + "turn_into_the_top_wall.rec");
  const auto played = app::replay_game(text, "the recording", message);
  ASSERT_TRUE(played) << message;
  const fs::path lock = folder_ / "lock";
  // A folder that is not there yet is locked once its first game makes it.
  {
    app::BestGamesFolder folder(folder_.string());
    std::ostringstream err;
    auto games = folder.load(err);
    ASSERT_EQ(folder.add(games, text, *played, 0, false), "");
    EXPECT_FALSE(testing_support::lock_is_free(lock)) << "held while the table is changed";
  }
  EXPECT_TRUE(testing_support::lock_is_free(lock)) << "let go with the folder";
  // A folder that is there is locked from the start, while its table is read.
  {
    app::BestGamesFolder folder(folder_.string());
    EXPECT_FALSE(testing_support::lock_is_free(lock)) << "held from the start";
    std::ostringstream err;
    EXPECT_EQ(folder.load(err).size(), 1U) << err.str();
    EXPECT_FALSE(testing_support::lock_is_free(lock));
  }
  EXPECT_TRUE(testing_support::lock_is_free(lock));
}

TEST_F(BestGamesFolderTest, GamesPlayedFromTheTitleAreKeptByTheirReplayedScoreAndRanked) {
  struct Played {
    const char* speed;
    int score;
  };
  const Played played[] = {{"90", 3}, {"95", 1}, {"90.0", 5}, {"60", 3}, {"95", 3}, {"120", 0}};
  for (const Played& p : played) ASSERT_EQ(play(p.speed, p.score), p.score) << p.speed;
  const auto games = load();
  EXPECT_EQ(results(games), (std::vector<std::pair<int, float>>{
                                {5, 90}, {3, 95}, {3, 90}, {3, 60}, {1, 95}, {0, 120}}));
  EXPECT_EQ(recordings().size(), games.size());
  // Each kept recording replays to the game the table gives it.
  for (const KeptGame& kept : games) {
    std::string message;
    const auto replayed =
        app::replay_game(testing_support::file_contents(folder_ / kept.file), kept.file, message);
    ASSERT_TRUE(replayed) << message;
    EXPECT_EQ(replayed->score, kept.score);
    EXPECT_EQ(replayed->speed, kept.speed);
    EXPECT_GT(kept.duration_us, 0);
  }
  // Only the last one played is marked so.
  EXPECT_EQ(std::count_if(games.begin(), games.end(), [](const KeptGame& g) { return g.last; }), 1);
  EXPECT_TRUE(std::find_if(games.begin(), games.end(), [](const KeptGame& g) {
                return g.last;
              })->speed == 120);
}

TEST_F(BestGamesFolderTest, TheTitleAtGameOverSaysHowTheGameStandsAgainstTheBest) {
  std::string title;
  play("80", 2, &title);
  EXPECT_EQ(title, "Kiemura: 2 points \u2014 a new best at speed 80");
  play("80", 1, &title);
  EXPECT_EQ(title, "Kiemura: 1 point (best at speed 80: 2)");
  play("80", 3, &title);
  EXPECT_EQ(title, "Kiemura: 3 points \u2014 a new best at speed 80");
  play("70", 0, &title);
  EXPECT_EQ(title, "Kiemura: 0 points \u2014 a new best at speed 70");
}

TEST_F(BestGamesFolderTest, ManyGamesKeepTheTenBestAtTheirSpeedAndTheLast) {
  // Twelve at one speed, each worse than the one before; the last is kept as the last.
  for (int score = 11; score >= 0; --score) ASSERT_EQ(play("99", score), score);
  auto games = load();
  std::vector<std::pair<int, float>> expected;
  for (int score = 11; score >= 2; --score) expected.emplace_back(score, 99);
  expected.emplace_back(0, 99);
  EXPECT_EQ(results(games), expected);
  // Another game takes the place of the last: the one before it is no longer kept.
  ASSERT_EQ(play("50", 0), 0);
  games = load();
  expected.back() = {0, 50};
  EXPECT_EQ(results(games), expected);
  EXPECT_EQ(recordings(), [&] {
    auto names = files_of(games);
    std::sort(names.begin(), names.end());
    return names;
  }());
}

TEST_F(BestGamesFolderTest, ARunWithoutAGameOrWithNoKeepLeavesTheTableAsItWas) {
  ASSERT_EQ(play("90", 1), 1);
  const std::string index = testing_support::file_contents(folder_ / "index");
  // Quit from the title: no game.
  {
    testing_support::PlayPlatform machine(testing_support::kNoonMs);
    machine.type({'3', 0x04});
    std::ostringstream err;
    app::KeptRun run(app::Keep::yes, err);
    run.run(machine, nullptr);
    run.keep_game(err);
    EXPECT_EQ(err.str(), "");
  }
  {
    Autopilot machine("90", 4, 0);
    std::ostringstream err;
    app::KeptRun run(app::Keep::no, err);
    run.run(machine, nullptr);
    run.keep_game(err);
    EXPECT_EQ(err.str(), "");
  }
  EXPECT_EQ(testing_support::file_contents(folder_ / "index"), index);
  EXPECT_EQ(recordings().size(), 1U);
}

class BestGamesDamageTest : public BestGamesFolderTest {
 protected:
  void SetUp() override {
    BestGamesFolderTest::SetUp();
    // Two recordings from elsewhere and one game played here.
    std::ostringstream out, err;
    ASSERT_EQ(app::keep_recordings({kRecordings + "turn_into_the_top_wall.rec",
                                    kRecordings + "window_game_into_the_right_wall.rec"},
                                   out, err),
              0)
        << err.str();
    ASSERT_EQ(play("90", 2), 2);
    before_ = load();
    ASSERT_EQ(before_.size(), 3U);
  }

  // The kept file whose recording came from `source`.
  std::string kept_file_of(const std::string& source) const {
    const std::string text = testing_support::file_contents(kRecordings + source);
    for (const KeptGame& kept : before_) {
      if (testing_support::file_contents(folder_ / kept.file) == text) return kept.file;
    }
    return {};
  }

  std::vector<KeptGame> before_;
};

TEST_F(BestGamesDamageTest, AMissingOrDamagedIndexIsRebuiltFromTheRecordingsWithOneLine) {
  struct Case {
    const char* what;
    std::string index;  // empty: none
    const char* said;
  };
  const std::string good = testing_support::file_contents(folder_ / "index");
  std::string edited = good;
  edited.replace(edited.find(" 2 90 "), 6, " 9 90 ");  // a score raised by hand
  const Case cases[] = {
      {"garbage", "\x01\x02 garbage\n", "damaged"},
      {"no index", "", "missing"},
      {"cut short", good.substr(0, good.size() - 5), "damaged"},
      {"a score edited", edited, "damaged"},
  };
  for (const Case& c : cases) {
    fs::remove(folder_ / "index");
    if (!c.index.empty()) write_file(folder_ / "index", c.index);
    std::string said;
    const auto games = load(&said);
    EXPECT_EQ(results(games), results(before_)) << c.what;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
    EXPECT_NE(said.find("was " + std::string(c.said)), std::string::npos) << c.what << ": " << said;
    EXPECT_NE(said.find(folder_.string()), std::string::npos) << said;
    // Written anew: the next look finds it whole and says nothing.
    load(&said);
    EXPECT_EQ(said, "") << c.what;
  }
}

TEST_F(BestGamesDamageTest, ARecordingThatIsMissingEditedOrDamagedNeverEnters) {
  const std::string turn = kept_file_of("turn_into_the_top_wall.rec");
  const std::string wall = kept_file_of("window_game_into_the_right_wall.rec");
  ASSERT_FALSE(turn.empty());
  ASSERT_FALSE(wall.empty());
  // Edited: another turn, with checksums that match again; its index line stays as it was.
  std::string text = testing_support::file_contents(folder_ / turn);
  text.replace(text.find("k 716 e0 4d"), 11, "k 716 e0 4b");
  write_file(folder_ / turn, testing_support::with_fresh_checksums(text));
  // Damaged: one byte changed.
  text = testing_support::file_contents(folder_ / wall);
  text[text.size() / 2] ^= 1;
  write_file(folder_ / wall, text);
  std::string said;
  auto games = load(&said);
  ASSERT_EQ(games.size(), 1U) << said;
  EXPECT_EQ(games[0].score, 2);
  EXPECT_NE(said.find(turn + ": the replay went differently from the recording"), std::string::npos)
      << said;
  EXPECT_NE(said.find(wall + ":"), std::string::npos) << said;
  // Set aside, not lost, and not looked at again.
  EXPECT_TRUE(fs::exists(folder_ / (turn.substr(0, turn.size() - 4) + ".refused")));
  EXPECT_EQ(recordings(), std::vector<std::string>{games[0].file});
  load(&said);
  EXPECT_EQ(said, "");
  // A missing recording: the game goes, the others stay.
  fs::remove(folder_ / games[0].file);
  games = load(&said);
  EXPECT_TRUE(games.empty());
  EXPECT_NE(said.find("a recording is missing"), std::string::npos) << said;
}

TEST_F(BestGamesDamageTest, AnIndexThatNamesAFileOutsideTheFolderIsNotFollowed) {
  // A recording outside, with a score the index claims for it.
  fs::copy_file(folder_ / before_[0].file, scratch_.path() / "data" / "outside.rec");
  for (const char* name :
       {"../outside.rec", "/tmp/outside.rec", ".hidden.rec", "..\\outside.rec", "C:outside.rec"}) {
    std::string index =
        "kiemura-best-games 1\ngame " + std::string(name) + " 99 90 0 1 100 00000000 -\n";
    char check[32];
    std::snprintf(check, sizeof check, "check %08x\n", platform::record::crc32(index));
    write_file(folder_ / "index", index + check);
    std::string said;
    const auto games = load(&said);
    EXPECT_EQ(results(games), results(before_)) << name;
    EXPECT_NE(said.find("damaged"), std::string::npos) << said;
  }
}

// `path` is a symbolic link.
bool is_link(const fs::path& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  return fs::is_symlink(path);
#endif
}

// Makes `link` a symbolic link to the file `target`; false where the system makes none.
bool make_link(const fs::path& target, const fs::path& link) {
#ifdef _WIN32
  // The C++ library of mingw-w64 has no symbolic links: Windows' own call, and a look whether
  // it made one (Wine's says it did without making any).
  CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  return is_link(link);
#else
  std::error_code error;
  fs::create_symlink(target, link, error);
  return !error;
#endif
}

TEST_F(BestGamesDamageTest, ADirectoryWithARecordingsNameIsNoneOfTheTables) {
  // Not read, nor said: the table stays as it was.
  fs::create_directory(folder_ / "directory.rec");
  std::string said;
  EXPECT_EQ(results(load(&said)), results(before_));
  EXPECT_EQ(said, "");
}

TEST_F(BestGamesDamageTest, ALinkIsNeitherReadNorWrittenThrough) {
  // A link to a recording outside, whose game would otherwise enter once more.
  std::string said;
  const fs::path outside = scratch_.path() / "outside.rec";
  fs::copy_file(folder_ / before_[0].file, outside);
  if (!make_link(outside, folder_ / "link.rec")) {
    GTEST_SKIP() << "no symbolic links here (Wine makes none)";
  }
  EXPECT_EQ(results(load(&said)), results(before_));
  EXPECT_EQ(said, "");
  // An index that is a link is neither read nor written through: what it leads to stays.
  const fs::path precious = scratch_.path() / "precious";
  write_file(precious, "precious\n");
  fs::remove(folder_ / "index");
  ASSERT_TRUE(make_link(precious, folder_ / "index"));
  EXPECT_EQ(results(load(&said)), results(before_));
  EXPECT_NE(said.find("was damaged ("), std::string::npos) << said;
  EXPECT_NE(
      said.find("stay as they were: " + (folder_ / "index").string() + " is not a regular file\n"),
      std::string::npos)
      << said;
  EXPECT_EQ(testing_support::file_contents(precious), "precious\n");
  EXPECT_TRUE(is_link(folder_ / "index"));
}

TEST_F(BestGamesDamageTest, AFolderThatCannotBeWrittenStaysAsItWasWithOneLine) {
  const std::string index = testing_support::file_contents(folder_ / "index");
  const auto files = recordings();
  const std::string other = kRecordings + "window_game_into_the_right_wall.rec";
  // A game worth keeping: one of the two kept above, whose copy here goes first (and the
  // table with it) so that it is new to the folder.
  fs::remove(folder_ / kept_file_of("window_game_into_the_right_wall.rec"));
  load();
  const std::string index_now = testing_support::file_contents(folder_ / "index");
  ASSERT_NE(index_now, index);
  // What makes the folder refuse the write, set up before the program runs and undone after.
  struct Case {
    const char* what;
    testing_support::ChildOptions options;
    std::vector<std::string> prefix;
    const char* reason;
    std::function<void()> before = [] {}, after = [] {};
  };
#ifdef _WIN32
  // Root's permissions and file size limits are POSIX's; Windows refuses a write to a file
  // that another program holds open without sharing it, and to a read-only file.
  HANDLE held = INVALID_HANDLE_VALUE;
  const std::wstring index_path = (folder_ / "index").wstring();
  const Case cases[] = {
      {"an index another program holds open",
       {},
       {},
       "the file is in use by another program",
       [&] {
         held = CreateFileW(index_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
         ASSERT_NE(held, INVALID_HANDLE_VALUE);
       },
       [&] { CloseHandle(held); }},
      {"a read-only index",
       {},
       {},
       "Permission denied",
       [&] { ASSERT_TRUE(SetFileAttributesW(index_path.c_str(), FILE_ATTRIBUTE_READONLY)); },
       [&] { SetFileAttributesW(index_path.c_str(), FILE_ATTRIBUTE_NORMAL); }},
  };
#else
  testing_support::ChildOptions small;
  small.file_size_limit = 1000;
  // Readable by anyone, writable by its owner alone.
  fs::permissions(scratch_.path(), fs::perms(0755));
  fs::permissions(scratch_.path() / "data", fs::perms(0755));
  fs::permissions(folder_, fs::perms(0755));
  // Root writes anywhere, so as root the folder is read-only for the program run as nobody;
  // an ordinary user (a package build) takes the write permission from its own folder.
  const bool as_root = ::geteuid() == 0;
  Case read_only{"a read-only folder", {}, {}, "no permission to create files in"};
  if (as_root) {
    read_only.prefix = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  } else {
    read_only.before = [this] { fs::permissions(folder_, fs::perms(0555)); };
    read_only.after = [this] { fs::permissions(folder_, fs::perms(0755)); };
  }
  const Case cases[] = {{"a full disk", small, {}, "File too large"}, read_only};
#endif
  for (const Case& c : cases) {
    testing_support::ChildOptions options = c.options;
    options.environment.push_back(std::string(kDataVariable) + "=" +
                                  (scratch_.path() / "data").string());
    std::vector<std::string> argv = c.prefix;
    for (const std::string& arg : {std::string(KIEMURA_BINARY), std::string("--keep"), other}) {
      argv.push_back(arg);
    }
    c.before();
    const auto result = testing_support::run_child(argv, "", options);
    c.after();
    EXPECT_EQ(result.exit_status, 2) << c.what << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find("the best games in " + folder_.string() + " stay as they were"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.what << ": " << result.err;
    EXPECT_EQ(testing_support::file_contents(folder_ / "index"), index_now) << c.what;
    EXPECT_EQ(recordings().size(), files.size() - 1) << c.what;
  }
}

}  // namespace
