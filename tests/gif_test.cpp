// The animated GIF of a replay: decoded again, every frame is a screen the game's reads saw,
// pixel for pixel and in order, at most one a timer tick, with delays from the recorded clock;
// the last screen stands three seconds and the animation loops. A replay that goes another
// way writes no GIF.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/record_mode.hpp"
#include "platform/record/gif_animation.hpp"
#include "platform/record/recording_format.hpp"
#include "support/process.hpp"
#include "support/recorded_game.hpp"
#include "support/recording_text.hpp"
#include "support/scratch_dir.hpp"

namespace {

using testing_support::RecordedGame;

struct Frame {
  platform::Pixels pixels{};  // the whole screen once the frame is drawn
  int delay_cs = 0;
  int left = 0, top = 0, width = 0, height = 0;
};

struct Decoded {
  std::vector<Frame> frames;
  bool loops = false;
  int palette_size = 0;
};

// Decodes the GIF and draws its frames one over the other, as a browser shows them.
Decoded decode(const std::string& path) {
  Decoded decoded;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) {
    ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(error);
    return decoded;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "cannot decode " << path << ": " << GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return decoded;
  }
  EXPECT_EQ(gif->SWidth, platform::kScreenWidth);
  EXPECT_EQ(gif->SHeight, platform::kScreenHeight);
  const ColorMapObject* map = gif->SColorMap;
  if (map == nullptr) {
    ADD_FAILURE() << "no palette";
    DGifCloseFile(gif, &error);
    return decoded;
  }
  decoded.palette_size = map->ColorCount;
  // The loop is an application extension before the first frame, which giflib keeps with it.
  if (gif->ImageCount > 0) {
    const SavedImage& first = gif->SavedImages[0];
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
      const ExtensionBlock& block = first.ExtensionBlocks[i];
      const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0" &&
          data.ByteCount == 3) {
        decoded.loops = data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
      }
    }
  }
  platform::Pixels canvas{};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    Frame frame;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    frame.delay_cs = control.DelayTime;
    EXPECT_TRUE(control.DisposalMode == DISPOSE_DO_NOT) << "frame " << i;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const int index = image.RasterBits[y * frame.width + x];
        if (index == control.TransparentColor) continue;
        const GifColorType colour = map->Colors[index];
        // The colour number whose palette entry this is.
        int number = -1;
        for (int c = 0; c < 16; ++c) {
          if (map->Colors[c].Red == colour.Red && map->Colors[c].Green == colour.Green &&
              map->Colors[c].Blue == colour.Blue) {
            number = c;
            break;
          }
        }
        EXPECT_GE(number, 0) << "a colour outside the 16";
        canvas[static_cast<std::size_t>((frame.top + y) * platform::kScreenWidth + frame.left +
                                        x)] = static_cast<std::uint8_t>(number);
      }
    }
    frame.pixels = canvas;
    decoded.frames.push_back(frame);
  }
  DGifCloseFile(gif, &error);
  return decoded;
}

struct Exported {
  int status = -1;
  std::string out, err;
  Decoded gif;
};

Exported export_gif(const std::string& recording, const std::filesystem::path& gif_path) {
  std::istringstream in(recording);
  std::ostringstream out, err;
  Exported result;
  result.status = app::run_replay_to_gif(in, "game.rec", gif_path.string(), out, err);
  result.out = out.str();
  result.err = err.str();
  if (std::filesystem::exists(gif_path)) result.gif = decode(gif_path.string());
  return result;
}

TEST(GifExport, EveryFrameIsAScreenTheGameShowedInOrderAtItsRecordedTime) {
  const testing_support::ScratchDir dir("gif");
  const RecordedGame game =
      testing_support::record_game(testing_support::steered_game_script(70, 6), true);
  const Exported exported = export_gif(game.recording, dir.path() / "game.gif");
  ASSERT_EQ(exported.status, 0) << exported.err;
  // The replay's own event lines, as --replay prints them.
  EXPECT_NE(exported.out.find("exit 0 "), std::string::npos) << exported.out;
  const auto& frames = exported.gif.frames;
  ASSERT_GT(frames.size(), 20U);
  EXPECT_TRUE(exported.gif.loops);
  EXPECT_EQ(exported.gif.palette_size, 32);

  // Each frame is one of the screens, pixel for pixel, and they come in the game's order.
  std::size_t next = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::uint32_t crc = platform::record::crc32(frames[i].pixels);
    const auto found =
        std::find_if(game.screens.begin() + static_cast<std::ptrdiff_t>(next), game.screens.end(),
                     [crc](const RecordedGame::Screen& s) { return s.crc == crc; });
    ASSERT_NE(found, game.screens.end()) << "frame " << i << " is no screen the game showed next";
    ASSERT_TRUE(game.pixels.at(crc) == frames[i].pixels) << "frame " << i;
    next = static_cast<std::size_t>(found - game.screens.begin()) + 1;
  }
  // The title screen first, the last screen the player saw last, which stands three seconds.
  EXPECT_TRUE(frames.front().pixels == game.pixels.at(game.screens.front().crc));
  EXPECT_TRUE(frames.back().pixels == game.pixels.at(game.screens.back().crc));
  EXPECT_EQ(frames.back().delay_cs, 300);
  // Only the first frame covers the whole screen; a frame of play covers what moved.
  EXPECT_EQ(frames.front().width * frames.front().height,
            platform::kScreenWidth * platform::kScreenHeight);
  int small = 0;
  for (const Frame& frame : frames) small += frame.width * frame.height < 640 * 480 / 4;
  EXPECT_GT(small, static_cast<int>(frames.size()) / 2);

  // The waits for a key at the title and the speed prompt (3 s and 0.4 s, no clock read
  // between them) stand one second each. Then play: at most a frame a tick (5 or 6
  // hundredths), and all of them together as long as the recorded clock ran, to the
  // hundredth.
  const std::size_t menus = 1 + 1 + 2;  // title, prompt, each digit typed
  ASSERT_GT(frames.size(), menus + 2);
  for (std::size_t i = 0; i < menus; ++i) EXPECT_EQ(frames[i].delay_cs, 100) << "frame " << i;
  int played_cs = 0;
  for (std::size_t i = menus; i + 1 < frames.size(); ++i) {
    EXPECT_GE(frames[i].delay_cs, 5) << "frame " << i;
    played_cs += frames[i].delay_cs;
  }
  const auto [first, last] = testing_support::clock_span(game.recording);
  EXPECT_NEAR(played_cs, (last - first) / 10000, 1);
}

// A picture changed and changed back within one tick leaves the next frame with nothing that
// differs from the one before: that frame still has a size (a single pixel) and its delay.
TEST(GifExport, APictureDrawnAndDrawnBackWithinATickIsAFrameOfOnePixel) {
  const testing_support::ScratchDir dir("gif");
  platform::Pixels first{};
  first.fill(1);
  platform::Pixels moved = first;
  for (std::size_t x = 100; x < 140; ++x) moved[200 * platform::kScreenWidth + x] = 14;
  platform::Pixels last = first;
  last[479 * platform::kScreenWidth + 639] = 4;
  const auto path = dir.path() / "back.gif";
  {
    std::ofstream out(path, std::ios::binary);
    platform::record::GifAnimation gif(out);
    gif.show(first, 0);
    gif.show(moved, 100'000);
    gif.show(first, 110'000);  // the same tick: the frame that tick ends with is `first`
    gif.show(last, 300'000);
    EXPECT_EQ(gif.finish(), "");
  }
  const Decoded decoded = decode(path.string());
  ASSERT_EQ(decoded.frames.size(), 3U);
  const Frame& back = decoded.frames[1];
  EXPECT_EQ(back.width * back.height, 1);
  EXPECT_EQ(back.delay_cs, 20);
  EXPECT_TRUE(back.pixels == first);
  EXPECT_TRUE(decoded.frames[2].pixels == last);
  EXPECT_EQ(decoded.frames[2].left, 639);
  EXPECT_EQ(decoded.frames[2].top, 479);
}

TEST(GifExport, AReplayThatGoesDifferentlyOrARefusedRecordingWritesNoGif) {
  const testing_support::ScratchDir dir("gif");
  const RecordedGame game =
      testing_support::record_game(testing_support::steered_game_script(90, 2));
  struct Case {
    const char* what;
    std::string recording;
    const char* message;
  };
  // Another key at the title, with the checksums made again: the game goes another way.
  std::string changed = game.recording;
  const auto key = changed.find("\nk ");
  ASSERT_NE(key, std::string::npos);
  const auto end = changed.find('\n', key + 1);
  const std::string line = changed.substr(key + 1, end - key - 1);
  changed.replace(key + 1, line.size(), line.substr(0, line.rfind(' ') - 3) + " 32 03");
  changed = testing_support::with_fresh_checksums(changed);
  // One digit of the last checksum changed.
  std::string damaged = game.recording;
  char& digit = damaged[damaged.size() - 2];
  digit = digit == '0' ? '1' : '0';
  const Case cases[] = {
      {"went differently", changed, "the replay went differently from the recording at read"},
      {"damaged", damaged, "the check does not match"},
      {"not a recording", "hello\n", "not a recording of kiemura"},
  };
  for (const Case& c : cases) {
    const auto path = dir.path() / (std::string(c.what) + ".gif");
    const Exported exported = export_gif(c.recording, path);
    EXPECT_EQ(exported.status, 2) << c.what;
    EXPECT_NE(exported.err.find(c.message), std::string::npos) << c.what << ": " << exported.err;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
  }
  // Nothing is left beside the target either.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(GifExport, AWriteThatFailsLeavesNoGifAndSaysWhy) {
  if (!testing_support::kChildFileSizeLimits) GTEST_SKIP() << "no file size limits here";
  const testing_support::ScratchDir dir("gif");
  const std::string recording =
      std::string(KIEMURA_TEST_DIR) + "/recordings/window_game_into_the_right_wall.rec";
  const auto gif = dir.path() / "game.gif";
  testing_support::ChildOptions options;
  options.file_size_limit = 4096;  // the whole GIF is about 12 KB
  const auto result = testing_support::run_child(
      {KIEMURA_BINARY, "--replay", recording, "--gif", gif.string()}, "", options);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("cannot write " + gif.string() + ": File too large"), std::string::npos)
      << result.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(GifExport, GoesOnlyWithReplay) {
  const testing_support::ScratchDir dir("gif");
  const auto gif = dir.path() / "game.gif";
  const auto alone = testing_support::run_child({KIEMURA_BINARY, "--gif", gif.string()});
  EXPECT_EQ(alone.exit_status, 2);
  EXPECT_EQ(alone.err.rfind("kiemura: --gif goes with --replay\n", 0), 0U) << alone.err;
}

TEST(GifExport, TheReadmesAnimationIsWhatTheProgramMakesOfTheKeptWindowRecording) {
  const testing_support::ScratchDir dir("gif");
  const std::string source = std::string(KIEMURA_TEST_DIR) + "/..";
  std::ifstream in(
      std::string(KIEMURA_TEST_DIR) + "/recordings/window_game_into_the_right_wall.rec",
      std::ios::binary);
  std::ostringstream recording;
  recording << in.rdbuf();
  const Exported exported = export_gif(recording.str(), dir.path() / "game.gif");
  ASSERT_EQ(exported.status, 0) << exported.err;
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  };
  EXPECT_TRUE(read(dir.path() / "game.gif") == read(source + "/docs/game.gif"))
      << "docs/game.gif is not what build/kiemura --replay "
         "tests/recordings/window_game_into_the_right_wall.rec --gif docs/game.gif makes";
}

}  // namespace
