// The folder of the best games on Windows, which does not keep them yet: the table is empty and
// a game to keep is refused with the reason, so that the end of a run says it once.
// FIXME: keep the table in %LOCALAPPDATA%\kiemura with Windows' own locking and listing.
#include <ostream>

#include "app/best_games.hpp"

namespace app {

BestGamesFolder::BestGamesFolder(std::string folder, Repair repair)
    : folder_(std::move(folder)), repair_(repair) {}

BestGamesFolder::~BestGamesFolder() = default;

void BestGamesFolder::lock() {}

std::vector<KeptGame> BestGamesFolder::load(std::ostream&) { return {}; }

std::string BestGamesFolder::write_index(const std::vector<KeptGame>&) {
  return "this build for Windows keeps no best games yet";
}

std::string BestGamesFolder::make_folder() { return write_index({}); }

std::string BestGamesFolder::add(std::vector<KeptGame>&, std::string_view, const PlayedGame&,
                                 std::int64_t, bool, std::optional<KeptGame>* added) {
  if (added != nullptr) added->reset();
  return make_folder();
}

}  // namespace app
