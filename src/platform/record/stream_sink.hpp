// A recording's lines, or a replay's event lines, written to a stream: the native program's
// files, standard output and the tests' string streams.
#pragma once

#include <ostream>
#include <string_view>

#include "platform/record/recording_format.hpp"

namespace platform::record {

class StreamSink : public TextSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  void write(std::string_view text) override {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  void flush() override { out_.flush(); }

 private:
  std::ostream& out_;
};

}  // namespace platform::record
