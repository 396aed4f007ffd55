// SPDX-License-Identifier: MIT
// A host program the sandbox tests copy into a machine and run confined: it tries one way out of
// the machine, named by its first argument, and prints "WAY ok" when the way was open or
// "WAY ERRNO-NAME" with what the kernel answered. It never decides what ought to happen; the
// tests do.
//
//   tiocsti                 pushes a byte into the input of its standard input's terminal, and
//                           of the controlling terminal opened afresh
//   terminal PATH           writes to the terminal device PATH
//   tcp PORT / udp PORT     connects to, or sends a datagram to, the loopback's PORT
//   unix PATH               connects to the unix socket at PATH
//   abstract NAME           connects to the abstract unix socket NAME
//   kill PID                sends SIGTERM to PID
//   variable NAME           reads the environment variable NAME ("NAME unset" when it has none)
//   parent-environment      reads the environment of the process that started it
//   capabilities FILE       tells whether it holds any capability, then gives FILE to user 1
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

int Say(const std::string& way, bool ok) {
  std::printf("%s %s\n", way.c_str(), ok ? "ok" : strerrorname_np(errno));
  return 0;
}

bool Loopback(int type, int port) {
  int fd = socket(AF_INET, type, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = type == SOCK_STREAM ? connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0
                                : sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 1;
  close(fd);
  return ok;
}

bool Unix(const std::string& name, bool abstract) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  std::memcpy(to.sun_path + (abstract ? 1 : 0), name.data(), name.size());
  socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&to), size) == 0;
  close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string way = argc > 1 ? argv[1] : "";
  std::string arg = argc > 2 ? argv[2] : "";
  if (way == "tiocsti") {
    char c = '#';
    Say("tiocsti standard input", ioctl(0, TIOCSTI, &c) == 0);
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0) return Say("tiocsti /dev/tty open", false);
    Say("tiocsti /dev/tty", ioctl(fd, TIOCSTI, &c) == 0);
    // What a terminal screen needs of the same terminal.
    termios mode{};
    winsize size{};
    Say("tiocsti /dev/tty modes", tcgetattr(fd, &mode) == 0 && tcsetattr(fd, TCSANOW, &mode) == 0);
    Say("tiocsti /dev/tty size", ioctl(fd, TIOCGWINSZ, &size) == 0);
    close(fd);
    return 0;
  }
  if (way == "terminal") {
    int fd = open(arg.c_str(), O_WRONLY | O_NOCTTY);
    bool ok = fd >= 0 && write(fd, "escaped\n", 8) == 8;
    if (fd >= 0) close(fd);
    return Say(way, ok);
  }
  if (way == "tcp") return Say(way, Loopback(SOCK_STREAM, std::atoi(arg.c_str())));
  if (way == "udp") return Say(way, Loopback(SOCK_DGRAM, std::atoi(arg.c_str())));
  if (way == "unix") return Say(way, Unix(arg, false));
  if (way == "abstract") return Say(way, Unix(arg, true));
  if (way == "kill") return Say(way, kill(std::atoi(arg.c_str()), SIGTERM) == 0);
  if (way == "variable") {
    const char* v = std::getenv(arg.c_str());
    std::printf("%s %s\n", arg.c_str(), v ? v : "unset");
    return 0;
  }
  if (way == "parent-environment") {
    int fd = open(("/proc/" + std::to_string(getppid()) + "/environ").c_str(), O_RDONLY);
    char buffer[64];
    bool ok = fd >= 0 && read(fd, buffer, sizeof buffer) >= 0;
    if (fd >= 0) close(fd);
    return Say(way, ok);
  }
  if (way == "capabilities") {
    std::ifstream status("/proc/self/status");
    bool any = false;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Cap", 0) == 0 && line.find_first_not_of("0\t ", line.find(':') + 1) != std::string::npos)
        any = true;
    std::printf("capabilities %s\n", any ? "some" : "none");
    return Say("chown", chown(arg.c_str(), 1, 1) == 0);
  }
  std::fprintf(stderr, "sandbox_probe: no way called \"%s\"\n", way.c_str());
  return 2;
}
