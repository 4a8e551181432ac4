// When the console's reads of the keyboard and the clock let the platform sleep: a loop that
// reads the same answer again and again, with nothing drawn in between, cannot see a new answer
// before a key arrives or the clock reaches its next tick.
#pragma once

#include <cstdint>

namespace console {

enum class ReadKind { key, key_count, clock };

// Called before each read. When the two reads before it were of the same kind, gave the same
// answer and nothing was drawn since, the platform is asked to idle until the answer can
// change: a key for the keyboard reads, the next timer tick for the clock. The first repeat is
// read without pause, so that a loop that acts on a repeated answer (a frame whose delay is
// already over when it begins) runs exactly as it would polling without pause.
void before_read(ReadKind kind);
// Called after each read with its answer: 0 for a key read that found the buffer empty, the
// count, the tick. A key read that took a key ends the run instead (end_run): the next pair
// in the buffer is another answer.
void after_read(ReadKind kind, std::int64_t answer);
// Something was drawn or a key was taken, or the run of the program starts: the next reads
// start a new run.
void end_run();

}  // namespace console
