// The browser build's entry: runs the game on the page, recorded as the window records it,
// shows how each run ended, and starts a fresh run or watches a recording when the player asks
// for one.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "app/game_watch.hpp"
#include "app/run.hpp"
#include "app/watching.hpp"
#include "platform/key_translation.hpp"
#include "platform/printable.hpp"
#include "platform/record/recording_platform.hpp"
#include "platform/web/key_codes.hpp"
#include "platform/web/page.hpp"
#include "platform/web/web_platform.hpp"

// The page asks the shared key translation which keys switch fullscreen.
extern "C" int kiemura_is_fullscreen_toggle(int usage, int modifiers) {
  return platform::is_fullscreen_toggle(static_cast<std::uint16_t>(usage),
                                        static_cast<platform::Modifiers>(modifiers))
             ? 1
             : 0;
}

namespace {

// The page's platform, stopped when the player chooses a recording to watch: the run (a game,
// or another recording being watched) ends at its next read as a closed window ends it.
class StoppablePage : public platform::Platform {
 public:
  explicit StoppablePage(platform::web::WebPlatform& page) : page_(page) {}
  void attach_screen(const platform::Pixels& pixels) override { page_.attach_screen(pixels); }
  void begin_screen_write() override { page_.begin_screen_write(); }
  void end_screen_write() override { page_.end_screen_write(); }
  void restore_screen() override { page_.restore_screen(); }
  std::optional<platform::KeyPair> take_key() override {
    check_stop();
    return page_.take_key();
  }
  void discard_keys() override { page_.discard_keys(); }
  std::uint64_t key_downs() override {
    check_stop();
    return page_.key_downs();
  }
  std::int64_t time_of_day_us() override {
    check_stop();
    return page_.time_of_day_us();
  }
  void idle(std::optional<std::int64_t> wake_at_us) override {
    if (kiemura_page_stop_requested() == 0) page_.idle(wake_at_us);
  }
  void bell() override { page_.bell(); }
  void set_title(const std::string& title) override { page_.set_title(title); }

 private:
  static void check_stop() {
    if (kiemura_page_stop_requested() != 0) throw platform::ProgramExit{0};
  }
  platform::web::WebPlatform& page_;
};

// Tells the page the game of `text` as its headless replay finds it, with every check of
// --replay: the page keeps a best game only by this result, never by what it saw itself. A
// recording that does not replay tells nothing.
void verify(const std::string& text, const std::string& name, bool watched) {
  std::string message;
  const auto game = app::replay_game(text, name, message);
  if (!game) return;
  kiemura_page_verified_game(watched ? 1 : 0, game->played ? 1 : 0, game->score, game->speed,
                             static_cast<double>(game->duration_us));
}

// One run of the game from its title screen, recorded into memory; the page keeps the
// recording for "Save recording".
app::Outcome play() {
  app::Outcome outcome;
  platform::record::StringSink recording;
  {
    platform::web::WebPlatform machine;
    StoppablePage page(machine);
    platform::record::RecordingPlatform recorder(page, recording);
    try {
      outcome = app::run_program(recorder);
    } catch (const std::exception& error) {
      outcome = app::Outcome{1, error.what()};
    }
    recorder.finish(outcome.status, outcome.fatal_message);
    // The screen as the program left it.
    machine.show_if_changed();
  }
  const std::string& text = recording.text();
  kiemura_page_recording(text.data(), static_cast<int>(text.size()));
  verify(text, "the recording of this run", false);
  return outcome;
}

// Watches the recording the player chose; the message of a refusal or of a replay that went
// differently, or nothing.
std::string watch(double length) {
  char name_bytes[256] = {};
  std::string text;
  if (length <= static_cast<double>(app::kMaxRecordingBytes)) {
    text.resize(static_cast<std::size_t>(length));
  }
  kiemura_page_take_chosen(
      length <= static_cast<double>(app::kMaxRecordingBytes) ? text.data() : nullptr, name_bytes,
      sizeof name_bytes);
  const std::string name = name_bytes;
  if (length > static_cast<double>(app::kMaxRecordingBytes)) {
    return platform::printable(name) + ": too big for a recording";
  }
  std::string message;
  const auto recording = app::check_recording(text, name, message);
  if (!recording) return message;
  platform::record::StringSink err;
  {
    platform::web::WebPlatform machine;
    StoppablePage page(machine);
    kiemura_page_watching(1);
    app::watch_recording(*recording, name, page, err, app::AtTheEnd::leave);
    machine.show_if_changed();
    kiemura_page_watching(0);
  }
  message = err.text();
  while (!message.empty() && message.back() == '\n') message.pop_back();
  if (message.empty()) verify(text, name, true);
  return message;
}

}  // namespace

int main() {
  kiemura_page_start(platform::web::key_table_text().c_str());
  app::Outcome outcome = play();
  kiemura_page_end(outcome.status, outcome.fatal_message.c_str());
  for (;;) {
    kiemura_page_wait_for_play_again();
    const double chosen = kiemura_page_chosen_length();
    if (chosen < 0) {
      outcome = play();
      kiemura_page_end(outcome.status, outcome.fatal_message.c_str());
    } else {
      const std::string message = watch(chosen);
      kiemura_page_end(message.empty() ? 0 : 2, message.c_str());
    }
  }
}
