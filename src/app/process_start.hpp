// What the process sets up before it reads its options: standard streams that are safe to use,
// and the arguments as UTF-8.
#pragma once

namespace app {

// A standard stream that the program was started without gets the null device, so that no
// file opened later takes its place; writes that fail (a closed pipe, a file size limit) are
// reported by the writer rather than ending the program. Where the system hands the arguments
// over in another encoding, `argv` is replaced by the same arguments in UTF-8.
void prepare_process(int& argc, char**& argv);

}  // namespace app
