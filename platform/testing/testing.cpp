// SPDX-License-Identifier: MIT
// Test support: temporary machines and child processes.
#include "platform/testing/testing.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/core/hostcalls.h"
#include "platform/core/process.h"

// Gives tests throwaway surroundings and a way to run programs and watch them. A TempMachine holds
// a TempFolder, builds a machine inside it and switches the process to it; its file methods then
// reach the host through Host. The machine in use, the current directory and the host-call table
// belong to the whole process, so two machines alive at once would compete for them.
extern char** environ;

namespace platform::testing {
namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& purpose, const std::string& base) {
  const char* tmp = std::getenv("TMPDIR");
  std::string below = !base.empty() ? base : std::string(tmp && *tmp ? tmp : "/tmp");
  std::string templ = below + "/tidalix-" + purpose + "-XXXXXX";
  // mkdtemp creates only the last component, so `below` must exist already. It replaces the six X
  // in place, which is why templ holds the real name afterwards.
  if (mkdtemp(templ.data()) == nullptr) {
    std::fprintf(stderr, "TempFolder: mkdtemp %s: %s\n", templ.c_str(), std::strerror(errno));
    std::abort();
  }
  dir_ = templ;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // Folders without the write bit cannot be emptied, nor those without the search bit walked;
  // give both back first.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  // The iterator enters a folder only on the increment after visiting it, so bits given back
  // during the visit take effect in time.
  for (auto it = fs::recursive_directory_iterator(dir_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Both is_directory and permissions follow links; without the link test, a folder outside this
    // one could have its bits changed.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(dir_, ec);
}

std::string TempFolder::Path(const std::string& rel) const { return (fs::path(dir_) / rel).string(); }

std::string TempFolder::Write(const std::string& rel, const std::string& content) const {
  fs::path p = Path(rel);
  fs::create_directories(p.parent_path());
  // The unnamed stream closes at the end of this statement, so the content is in the file before
  // the path is returned.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
  return p.string();
}

// base_ is declared before root_, so the folder exists when root_ is worked out from it.
TempMachine::TempMachine(MachineOptions options) : root_(base_.Path("machine")) {
  if (options.binDir.empty()) options.binDir = BinDir();
  std::string error;
  if (!CreateMachine(root_, options, &error)) {
    std::fprintf(stderr, "TempMachine: %s\n", error.c_str());
    std::abort();
  }
  // canonical needs an existing path, so it has to follow CreateMachine. It resolves links, such
  // as a TMPDIR that is one.
  root_ = fs::canonical(root_).string();
  ForgetMachine();
  UseMachine(root_);
  SetCurrentDirectoryPath("C:\\");
  ResetHostCalls();
}

// The folder itself goes with base_, after this.
TempMachine::~TempMachine() {
  ResetHostCalls();
  ForgetMachine();
}

std::string TempMachine::Host(const std::string& w) const { return LiteralHostPath(root_, w); }

void TempMachine::Write(const std::string& w, const std::string& content) const {
  fs::path p = Host(w);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

// A file that cannot be opened reads as "", just like an empty one; Exists tells a missing file
// from an empty one.
std::string TempMachine::Read(const std::string& w) const {
  std::ifstream in(Host(w), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool TempMachine::Exists(const std::string& w) const {
  std::error_code ec;
  // The link itself is looked at, so a dangling link counts as existing.
  return fs::symlink_status(Host(w), ec).type() != fs::file_type::not_found;
}

void TempMachine::MakeFolder(const std::string& w) const { fs::create_directories(Host(w)); }

std::string BinDir() {
  const char* b = std::getenv("TIDALIX_BIN");
  return b && *b ? b : TIDALIX_BUILD_BIN;
}

std::string SourceDir() {
  const char* s = std::getenv("TIDALIX_SOURCE");
  return s && *s ? s : TIDALIX_SOURCE_TREE;
}

RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& input) {
  RunResult r;
  int in[2], out[2], err[2];
  // The result still has its default status of -1 here.
  if (pipe(in) || pipe(out) || pipe(err)) return r;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must drop its copy of in[1] too, or it would never see the end of its own input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    for (const auto& [k, v] : env) {
      if (v == "\x01unset") unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path. A failed exec shows up as status 127.
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held these write ends, its reads would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child that exits without reading its input then makes write fail, instead of killing the
  // test process.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    if (outOpen) fds[n++] = {out[0], POLLIN, 0};
    if (errOpen) fds[n++] = {err[0], POLLIN, 0};
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    if (poll(fds, n, -1) < 0) break;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in[1]) {
        ssize_t w = write(in[1], input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == input.size()) {
          close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      char buf[4096];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      std::string& dst = fds[i].fd == out[0] ? r.out : r.err;
      if (got > 0) {
        dst.append(buf, static_cast<size_t>(got));
      } else {
        if (fds[i].fd == out[0]) outOpen = false;
        else errOpen = false;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<std::string> ReadLines(const std::string& hostPath) {
  std::vector<std::string> lines;
  std::ifstream in(hostPath);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

bool WaitUntil(const std::function<bool()>& done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The condition is asked before the clock, so it gets at least one try even with `seconds` at 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

UserNeighbours::UserNeighbours() {
  char name[128] = "";
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
  terminal_ = name;
  process_ = fork();
  if (process_ == 0) {
    pause();
    _exit(0);
  }
}

UserNeighbours::~UserNeighbours() {
  if (process_ > 0) {
    kill(process_, SIGKILL);
    waitpid(process_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

bool UserNeighbours::TerminalWritten() const {
  // Nothing is read, so the answer stays true once something has arrived. Keeping slave_ open
  // stops the master from reporting a hang-up.
  pollfd p{master_, POLLIN, 0};
  return poll(&p, 1, 0) != 0;
}

// Zero means the child has not ended. Call this only when ok(), since a process id of -1 would
// make waitpid look at any child.
bool UserNeighbours::ProcessAlive() const { return waitpid(process_, nullptr, WNOHANG) == 0; }

}  // namespace platform::testing
