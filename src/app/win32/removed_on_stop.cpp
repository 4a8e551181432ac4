// An export's temporary file removed on the console's Ctrl+C, Ctrl+Break or close: the handler
// (on a thread of its own) waits until the file is known, removes it, and lets the request end
// the process.
#include "app/removed_on_stop.hpp"

#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "platform/win32/wide_text.hpp"

namespace app {
namespace {

std::mutex lock;
std::condition_variable known_now;
bool known = false;    // the file to remove (maybe none) is known
std::wstring removed;  // the file to remove; empty for none

BOOL WINAPI remove_and_stop(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
      event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  std::unique_lock<std::mutex> hold(lock);
  known_now.wait(hold, [] { return known; });
  if (!removed.empty()) DeleteFileW(removed.c_str());
  return FALSE;  // the next handler, in the end Windows' own, ends the process
}

}  // namespace

struct RemovedOnStop::Held {};

RemovedOnStop::RemovedOnStop() : held_(std::make_unique<Held>()) {
  {
    const std::lock_guard<std::mutex> hold(lock);
    known = false;
    removed.clear();
  }
  SetConsoleCtrlHandler(remove_and_stop, TRUE);
}

RemovedOnStop::~RemovedOnStop() {
  SetConsoleCtrlHandler(remove_and_stop, FALSE);
  const std::lock_guard<std::mutex> hold(lock);
  removed.clear();
  known = true;
  known_now.notify_all();
}

void RemovedOnStop::remove_on_stop(std::string path) {
  const std::lock_guard<std::mutex> hold(lock);
  removed = platform::win32::wide(path);
  known = true;
  known_now.notify_all();
}

}  // namespace app
