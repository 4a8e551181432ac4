// The runs of equal reads that let the platform sleep.
#include "console/idle.hpp"

#include <optional>

#include "console/console.hpp"
#include "platform/timer_ticks.hpp"

namespace console {
namespace {

struct ReadRun {
  std::optional<ReadKind> kind;  // none: no read since the start or since the last drawing
  std::int64_t answer = 0;
  int length = 0;  // how many reads in a row gave this answer
};

ReadRun run;

// How many reads in a row of one answer are made without pause before the platform may idle.
constexpr int kReadsBeforeIdle = 2;

}  // namespace

void before_read(ReadKind kind) {
  if (run.kind != kind || run.length < kReadsBeforeIdle) return;
  if (kind == ReadKind::clock) {
    machine().idle(platform::first_us_of_tick(run.answer + 1));
  } else {
    machine().idle(std::nullopt);
  }
}

void after_read(ReadKind kind, std::int64_t answer) {
  if (run.kind == kind && run.answer == answer) {
    if (run.length < kReadsBeforeIdle) ++run.length;
    return;
  }
  run = ReadRun{kind, answer, 1};
}

void end_run() { run = ReadRun{}; }

}  // namespace console
