// Child processes for tests on Windows, through CreateProcessW with three pipes; a thread of its
// own reads each of the child's output pipes, as Windows has no poll() for pipes.
#include "support/process.hpp"

#include <io.h>
#include <windows.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/win32/wide_text.hpp"

namespace testing_support {
namespace {

using platform::win32::wide;

// What the reader threads collect, shared with the test's thread.
struct Collected {
  // Guards the strings and the count below while the reader threads run.
  std::mutex lock;
  // Notified after each piece of output and after each pipe's end, so a waiter can watch for
  // either.
  std::condition_variable changed;
  std::string out, err;
  // Each reader takes one off when its pipe ends; at 0 no more output can come.
  int open_pipes = 2;
};

// One Collected and its two threads for each running child, by the child's process id.
struct Readers {
  // The threads hold a reference to this, so a Readers stays at one address on the heap until both
  // are joined.
  Collected collected;
  std::thread out, err;
  // Kept open until the Child is destroyed, which also keeps Windows from giving the process id to
  // another process meanwhile.
  HANDLE process = nullptr;
};
// Guards the list alone; what a Readers collects has its own lock.
std::mutex readers_lock;
std::vector<std::pair<pid_t, std::unique_ptr<Readers>>> all_readers;

// The reference outlives the lock: the list holds pointers, so adding or erasing other children
// does not move this entry's Readers.
Readers& readers_of(pid_t pid) {
  const std::lock_guard<std::mutex> hold(readers_lock);
  for (auto& [owner, readers] : all_readers) {
    if (owner == pid) return *readers;
  }
  throw std::logic_error("no such child");
}

// The body of a reader thread, which owns `pipe` and closes it. ReadFile fails once the last write
// end is closed, and that ends the loop.
void read_until_closed(HANDLE pipe, Collected& collected, std::string Collected::*sink) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    // Held only for the append, not during the blocking read, so the test's thread can look at the
    // output while the child is silent.
    const std::lock_guard<std::mutex> hold(collected.lock);
    (collected.*sink).append(buffer, got);
    collected.changed.notify_all();
  }
  CloseHandle(pipe);
  const std::lock_guard<std::mutex> hold(collected.lock);
  --collected.open_pipes;
  collected.changed.notify_all();
}

// A command line that CommandLineToArgvW splits back into `argv`.
std::wstring command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line += L' ';
    const std::wstring text = wide(argument);
    // An empty argument needs quotes as well, or it would vanish from the line.
    if (!text.empty() && text.find_first_of(L" \t\"") == std::wstring::npos) {
      line += text;
      continue;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : text) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes are special only before a quote: one backslash and a quote become three
      // backslashes and a quote, while the one in C:\my dir stays single.
      line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

// The test process's environment with the child's settings on top, as a block for
// CreateProcessW.
std::wstring environment_block(const std::vector<std::string>& settings) {
  std::vector<std::wstring> entries;
  wchar_t* own = GetEnvironmentStringsW();
  // The block is a row of null-terminated strings with an empty one at its end, hence the step of
  // length plus one.
  for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    entries.emplace_back(entry);
  }
  FreeEnvironmentStringsW(own);
  for (const std::string& setting : settings) {
    const std::wstring text = wide(setting);
    // Without an equals sign find gives npos and the whole setting is the name: LANG alone removes
    // the variable, LANG=C replaces it.
    const std::wstring name = text.substr(0, text.find(L'='));
    std::erase_if(entries, [&](const std::wstring& entry) {
      // The length is tested first, so the index stays in range. Names are compared without regard
      // to case, as Windows does: PATH=x replaces Path=y but leaves PATHEXT=z.
      return entry.size() > name.size() && entry[name.size()] == L'=' &&
             CompareStringOrdinal(entry.c_str(), static_cast<int>(name.size()), name.c_str(),
                                  static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
    });
    if (text.find(L'=') != std::wstring::npos) entries.push_back(text);
  }
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  // The extra null is the empty string that ends the block.
  block += L'\0';
  return block;
}

// The handle is inheritable, as the child is to use it as a standard stream.
// FILE_FLAG_BACKUP_SEMANTICS lets the path be a directory, which CreateFileW otherwise refuses to
// open.
HANDLE open_for_child(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

// False because the constructor below refuses a file_size_limit.
const bool kChildFileSizeLimits = false;

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
  // Refused before any pipe exists, so there is nothing to close when this throws.
  if (options.file_size_limit >= 0 || options.address_space_limit >= 0 || options.terminal_input ||
      options.errors_to_broken_pipe || options.hang_up_ignored) {
    throw std::logic_error("a child option that only POSIX systems have");
  }
  // Both ends of each pipe start out inheritable and the test's are then taken out: a child
  // holding the write end of its own input would never see that input end.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write, err_read, err_write;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0) ||
      !CreatePipe(&out_read, &out_write, &inherit, 0) ||
      !CreatePipe(&err_read, &err_write, &inherit, 0)) {
    throw std::runtime_error("pipe failed");
  }
  // The test's own ends stay in the test.
  for (HANDLE own : {in_write, out_read, err_read})
    SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
  HANDLE input = in_read, output = out_write, errors = err_write;
  if (!options.output_file.empty()) output = open_for_child(options.output_file, true);
  if (!options.input_file.empty()) input = open_for_child(options.input_file, false);
  if (options.input_closed) input = nullptr;
  if (options.output_closed) output = nullptr;
  if (options.errors_closed) errors = nullptr;
  // The program keeps its window settings, screenshots and best games in the user's folders: a
  // child gets scratch ones of the test process's own, never those of whoever runs the tests.
  const auto scratch_home = std::filesystem::temp_directory_path() /
                            ("kiemura-test-home-" + std::to_string(GetCurrentProcessId()));
  std::error_code ignored;
  std::filesystem::create_directories(scratch_home, ignored);
  std::vector<std::string> settings{"HOME=" + scratch_home.string(),
                                    "APPDATA=" + scratch_home.string(),
                                    "LOCALAPPDATA=" + scratch_home.string()};
  // The test's settings come last and so win over the scratch folders, as each setting replaces
  // earlier ones of its name.
  settings.insert(settings.end(), options.environment.begin(), options.environment.end());
  std::wstring environment = environment_block(settings);
  // Not const, because CreateProcessW may write into the command line it is given.
  std::wstring line = command_line(argv);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(wide(argv.at(0)).c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                                      environment.data(), nullptr, &startup, &process);
  // Read before the CloseHandle calls, which may overwrite it.
  const DWORD error = GetLastError();
  // The test must drop its copies of the child's ends: while it held a write end, the reader of
  // that pipe would never come to its end.
  for (HANDLE child_end : {in_read, out_write, err_write}) CloseHandle(child_end);
  if (input != in_read && input != nullptr) CloseHandle(input);
  if (output != out_write && output != nullptr) CloseHandle(output);
  if (!started) {
    CloseHandle(in_write);
    CloseHandle(out_read);
    CloseHandle(err_read);
    throw std::runtime_error("cannot start " + argv.at(0) + ": " +
                             platform::win32::error_text(error));
  }
  CloseHandle(process.hThread);
  pid_ = static_cast<pid_t>(process.dwProcessId);
  // The descriptor takes over in_write, so _close on it closes the handle too.
  input_ = _open_osfhandle(reinterpret_cast<intptr_t>(in_write), 0);
  auto readers = std::make_unique<Readers>();
  readers->process = process.hProcess;
  Collected& collected = readers->collected;
  readers->out = std::thread(read_until_closed, out_read, std::ref(collected), &Collected::out);
  readers->err = std::thread(read_until_closed, err_read, std::ref(collected), &Collected::err);
  const std::lock_guard<std::mutex> hold(readers_lock);
  all_readers.emplace_back(pid_, std::move(readers));
}

// Ends a child that finish() has not seen out, since the joins wait for its pipes to close. The
// entry is erased last because `readers` refers into it.
Child::~Child() {
  Readers& readers = readers_of(pid_);
  if (!reaped_) TerminateProcess(readers.process, 1);
  close_input();
  // After finish() the threads are already joined, and joining again would throw.
  if (readers.out.joinable()) readers.out.join();
  if (readers.err.joinable()) readers.err.join();
  CloseHandle(readers.process);
  const std::lock_guard<std::mutex> hold(readers_lock);
  std::erase_if(all_readers, [&](const auto& entry) { return entry.first == pid_; });
}

// There is no terminal to look at, as the constructor refuses terminal_input.
bool Child::terminal_unchanged() const { return false; }

void Child::write_input(const std::string& text) {
  std::size_t written = 0;
  while (written < text.size() && input_ >= 0) {
    // _write may take only a part of the text, so the loop goes on from what was written.
    const int n =
        _write(input_, text.data() + written, static_cast<unsigned>(text.size() - written));
    if (n <= 0) break;  // the child stopped reading
    written += static_cast<std::size_t>(n);
  }
}

void Child::close_input() {
  if (input_ >= 0) _close(input_);
  input_ = -1;
}

void Child::pump(std::chrono::milliseconds limit) {
  Collected& collected = readers_of(pid_).collected;
  std::unique_lock<std::mutex> hold(collected.lock);
  // Waits for no particular condition: one notification or the limit ends it, and everything
  // collected so far is copied, not just what is new.
  collected.changed.wait_for(hold, limit);
  out_ = collected.out;
  err_ = collected.err;
}

bool Child::wait_for_output(const std::string& text, std::chrono::milliseconds limit,
                            Stream stream) {
  Collected& collected = readers_of(pid_).collected;
  std::unique_lock<std::mutex> hold(collected.lock);
  const std::string& seen = stream == Stream::errors ? collected.err : collected.out;
  // The end of both pipes also ends the wait, so a child that exits early does not use up the
  // limit; the second search then tells whether the text came. Output from before the call counts
  // too.
  const bool found = collected.changed.wait_for(hold, limit, [&] {
    return seen.find(text) != std::string::npos || collected.open_pipes == 0;
  }) && seen.find(text) != std::string::npos;
  out_ = collected.out;
  err_ = collected.err;
  return found;
}

void Child::send_signal(int signal_number) const {
  // SIGKILL's number: a process on Windows can be ended, not signalled.
  constexpr int kKill = 9;
  if (signal_number != kKill) throw std::logic_error("Windows has only the kill of a process");
  // The 1 becomes the exit status that finish() reports.
  TerminateProcess(readers_of(pid_).process, 1);
}

ChildResult Child::finish(std::chrono::milliseconds limit) {
  // A child that reads its input to the end can finish only once this is closed.
  close_input();
  Readers& readers = readers_of(pid_);
  ChildResult result;
  {
    // The lock must be released before the joins below, as each reader needs it to count its pipe
    // down.
    std::unique_lock<std::mutex> hold(readers.collected.lock);
    if (!readers.collected.changed.wait_for(hold, limit,
                                            [&] { return readers.collected.open_pipes == 0; })) {
      result.timed_out = true;
      TerminateProcess(readers.process, 1);
    }
  }
  readers.out.join();
  readers.err.join();
  // The pipes can close before the process has ended, and until then its exit code is not final.
  WaitForSingleObject(readers.process, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(readers.process, &status);
  // Keeps the destructor from terminating the process again.
  reaped_ = true;
  result.exit_status = static_cast<int>(status);
  // Read without the lock, as both readers have been joined.
  out_ = result.out = readers.collected.out;
  err_ = result.err = readers.collected.err;
  return result;
}

}  // namespace testing_support
