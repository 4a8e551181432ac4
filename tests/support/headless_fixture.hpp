// A test fixture that binds the console services to a headless platform fed by a script.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/console.hpp"
#include "platform/headless/script_platform.hpp"

namespace testing_support {

class HeadlessTest : public ::testing::Test {
 protected:
  // Starts the console afresh on a platform that reads `script`.
  void run(const std::string& script) {
    script_.str(script);
    script_.clear();
    console::start(machine_);
  }

  std::istringstream script_;
  std::ostringstream events_;
  platform::headless::ScriptPlatform machine_{script_, events_};
};

}  // namespace testing_support
