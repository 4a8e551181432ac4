// Preparing the process on a POSIX system: closed standard streams, SIGPIPE and SIGXFSZ.
#include "app/process_start.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace app {
namespace {

// A standard stream that the program was started without gets /dev/null, opened the wrong way
// round so that using it fails: no file opened later takes its number, and a closed standard
// output still makes a write fail.
void occupy_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // The lowest free number is taken, and the ones below are open.
      ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    }
  }
}

}  // namespace

void prepare_process(int& /*argc*/, char**& /*argv*/) {
  occupy_closed_standard_streams();
  // A closed pipe and a file size limit make writes fail, which the program reports, rather
  // than end it unannounced.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace app
