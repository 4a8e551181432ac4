// An export's temporary file removed when a stop request ends the program, as gzip does.
#pragma once

#include <memory>
#include <string>

namespace app {

// While one lives, a stop request (SIGINT, SIGTERM or SIGHUP; on Windows Ctrl+C, Ctrl+Break or
// the console's close) removes the temporary file of an export, then ends the process as it
// would have. A request that was ignored at the start (nohup) stays ignored. The requests are
// held from the start until the file to remove is known, so that one that comes while the
// temporary file is being made still removes it.
class RemovedOnStop {
 public:
  RemovedOnStop();
  ~RemovedOnStop();
  RemovedOnStop(const RemovedOnStop&) = delete;
  RemovedOnStop& operator=(const RemovedOnStop&) = delete;

  // From now on a stop removes `path` (nothing when it is empty); a request held until now
  // comes now.
  void remove_on_stop(std::string path);

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace app
