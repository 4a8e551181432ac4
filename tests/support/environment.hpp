// Test helper: environment variables set or removed for one test and put back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Each change saves the variable's earlier state first; the destructor restores it when the object
// leaves scope.
class Environment {
 public:
  void set(const char* name, const std::string& value) {
    remember(name);
    setenv(name, value.c_str(), 1);
  }
  void unset(const char* name) {
    remember(name);
    unsetenv(name);
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  // Keeps only the first value seen: with X=1, set to 2 and then 3, the destructor puts back 1.
  void remember(const char* name) {
    for (const auto& [saved, value] : saved_) {
      if (saved == name) return;
    }
    const char* value = std::getenv(name);
    // Copied, since a later setenv may invalidate getenv's pointer.
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  // nullopt marks a variable that was unset, as distinct from empty.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testing_support
