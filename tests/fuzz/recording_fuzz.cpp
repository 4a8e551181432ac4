// Recordings from arbitrary bytes: the reader refuses or accepts without a crash, and an
// accepted recording replays through the whole game to an end or a reported difference. The
// input is tried as it is and with its check line made to match, so that the fuzzer reaches
// the replay without having to guess a CRC-32.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "game/game.hpp"
#include "game/state.hpp"
#include "platform/record/recording_format.hpp"
#include "platform/record/recording_platform.hpp"

namespace {

// Replays stay short: the game polls without pause, so a recording of many reads takes long.
constexpr std::uint64_t kMaxReads = 100'000;

void replay(std::string_view text) {
  const auto parsed = platform::record::parse_recording(text);
  if (!parsed.recording) {
    if (parsed.error.empty() || parsed.line < 1) std::abort();
    return;
  }
  if (parsed.recording->total_reads > kMaxReads) return;
  platform::record::StringSink events;
  platform::record::ReplayPlatform machine(*parsed.recording, events);
  int status = 0;
  std::string failure;
  try {
    console::start(machine);
    game::reset_state();
    game::main_menu();
  } catch (const platform::ProgramExit& end) {
    status = end.status;
  } catch (const console::FatalError& error) {
    status = 1;
    failure = error.what();
  } catch (const platform::record::ReplayMismatch&) {
    return;
  }
  if (machine.reads() > parsed.recording->total_reads) std::abort();
  (void)machine.compare_end(status, failure);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  replay(text);
  // The same lines up to the check, with the check that matches them.
  const auto check = text.rfind("check ");
  const std::string body = check == std::string::npos ? text : text.substr(0, check);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", platform::record::crc32(body));
  replay(body + "check " + crc + "\n");
  return 0;
}
