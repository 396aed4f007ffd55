// SPDX-License-Identifier: MIT
// Test support: a forked child process of the same machine that does something (opens a file,
// marks an executable as running) and keeps it so until the test lets it go.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace platform::testing {

class ChildHolder {
 public:
  // Runs `hold` in a child; returns once it has. `hold` returns false when it could not do
  // its part, which ready() then tells.
  explicit ChildHolder(const std::function<bool()>& hold) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(up[0]);
      close(down[1]);
      char ok = hold() ? 1 : 0;
      (void)!write(up[1], &ok, 1);
      char c;
      (void)!read(down[0], &c, 1);  // until the parent closes its end
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    release_ = down[1];
    char ok = 0;
    ready_ = read(up[0], &ok, 1) == 1 && ok == 1;
    close(up[0]);
  }
  ~ChildHolder() { Release(); }
  ChildHolder(const ChildHolder&) = delete;
  ChildHolder& operator=(const ChildHolder&) = delete;

  bool ready() const { return ready_; }
  // Lets the child end and waits for it.
  void Release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool ready_ = false;
};

}  // namespace platform::testing
