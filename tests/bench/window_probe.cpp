// The window's start-up, timed from outside as a player sees it: starts the program, watches the
// X display (its root window black, as Xvfb -br makes it) until the first pixel that is not
// black appears, then reads the process's peak resident memory and thread count, and ends it.
// Usage: window_probe RUNS SETTLE_MS PROGRAM [ARGUMENTS...]; prints one line a run:
// "first_picture_ms RSS_PEAK_KB THREADS", or "none" when no picture came within 5 s.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the next change among the root's windows (one unmapped or destroyed, say), or
// 100 ms at most, and takes every event that came.
void wait_for_window_change(Display* display) {
  XFlush(display);
  if (XPending(display) == 0) {
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    ::poll(&connection, 1, 100);
  }
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

bool any_picture(Display* display, Window root, int width, int height) {
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool found = false;
  for (int y = 0; y < height && !found; y += 1) {
    for (int x = 0; x < width; ++x) {
      if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0) {
        found = true;
        break;
      }
    }
  }
  XDestroyImage(image);
  return found;
}

// A field of /proc/PID/status in kB or as a count; -1 when it is not there.
long status_field(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0)
      return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: window_probe RUNS SETTLE_MS PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const int settle_ms = std::atoi(argv[2]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_probe: no X display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  for (int run = 0; run < runs; ++run) {
    while (any_picture(display, root, width, height)) {
      wait_for_window_change(display);  // the last run's window going
    }
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
      // The program's own words (no sound device, say) are not the probe's.
      if (FILE* quiet = std::freopen("/dev/null", "w", stderr); quiet == nullptr) _exit(127);
      execv(argv[3], argv + 3);
      _exit(127);
    }
    double first_ms = -1;
    while (Clock::now() - start < std::chrono::seconds(5)) {
      if (any_picture(display, root, width, height)) {
        first_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    const long peak_kb = status_field(child, "VmHWM");
    const long threads = status_field(child, "Threads");
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    if (first_ms < 0) {
      std::printf("none %ld %ld\n", peak_kb, threads);
    } else {
      std::printf("%.1f %ld %ld\n", first_ms, peak_kb, threads);
    }
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
