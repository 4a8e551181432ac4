// Test helper: whether another run could take a folder's lock file now, asked without waiting.
#pragma once

#include <filesystem>

namespace testing_support {

// True when the lock file `path` could be locked for one run alone at once (and is let go
// again); false while another holder has it.
bool lock_is_free(const std::filesystem::path& path);

}  // namespace testing_support
