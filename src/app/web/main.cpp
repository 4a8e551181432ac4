// The browser build's entry: runs the game on the page, shows how each run ended, and starts a
// fresh run when the player asks for one.
#include <exception>
#include <string>

#include "app/run.hpp"
#include "platform/key_translation.hpp"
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

int main() {
  kiemura_page_start(platform::web::key_table_text().c_str());
  for (;;) {
    app::Outcome outcome;
    {
      platform::web::WebPlatform machine;
      try {
        outcome = app::run_program(machine);
      } catch (const std::exception& error) {
        outcome = app::Outcome{1, error.what()};
      }
      // The screen as the program left it.
      machine.show_if_changed();
    }
    kiemura_page_end(outcome.status, outcome.fatal_message.c_str());
    kiemura_page_wait_for_play_again();
  }
}
