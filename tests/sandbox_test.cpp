// SPDX-License-Identifier: MIT
// The machine is a sandbox: a program a manifest installs and names as its uninstaller runs
// confined to the machine through `tidalix uninstall` and `tidalix run`, and so does everything it
// starts; the uninstaller's own road (its batch file included) still works inside it. A probe
// program of the machine tries every other way out: the network, sockets, signals, the user's
// terminals and environment, and the rights of root.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "tests/e2e.h"

namespace {
using platform::testing::TempMachine;

// A shell script installed as HELPER.EXE: it tries to write next to the machine, to read the
// folder the machine lies in, and to write inside the machine, itself and through a child
// process of its own, and writes down what each attempt said.
std::string HelperScript(const std::string& outside) {
  return "#!/bin/sh\n"
         "report=\"$TIDALIX_MACHINE/drive_c/report.txt\"\n"
         "try() { if \"$@\" 2>>\"$report.err\"; then echo \"$1 done\" >> \"$report\"; else echo \"$1 refused\" >> "
         "\"$report\"; fi; }\n"
         "write_outside() { echo escaped > '" +
         outside +
         "/escaped.txt'; }\n"
         "read_outside() { ls '" +
         outside +
         "' > /dev/null; }\n"
         "child_outside() { sh -c \"echo escaped > '" +
         outside +
         "/child.txt'\"; }\n"
         "write_inside() { echo stayed > \"$TIDALIX_MACHINE/drive_c/inside.txt\"; }\n"
         "try write_outside; try read_outside; try child_outside; try write_inside\n";
}

std::string Manifest(const e2e::ManifestDir& dir, const std::string& outside) {
  dir.Write("files/helper.exe", HelperScript(outside));
  return dir.Write("manifest.json", R"({
  "product": "Helper Product",
  "installFolder": "{ProgramFiles}\\Helper Product",
  "uninstaller": "UNINST.EXE",
  "uninstallKey": "HelperProduct",
  )" + e2e::EnglishTexts("Helper Product") +
                                        R"(,
  "files": [{"folder": ".", "name": "HELPER.EXE", "source": "files/helper.exe"}],
  "registry": [{"root": "HKEY_LOCAL_MACHINE",
                "subkey": "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Helper Tool",
                "values": {"DisplayName": "Helper Tool",
                           "UninstallString": "C:\\Program Files\\Helper Product\\HELPER.EXE"}}]
})");
}

TEST(Sandbox, AProgramTheManifestNamesCannotWriteOrReadOutsideTheMachineAndTheProductStillUninstalls) {
  TempMachine m;
  e2e::ManifestDir dir;
  auto pristine = e2e::Tree(m.root());
  std::string registry = e2e::Export(m.root());
  // The folder the machine lies in, and the tests' own temporary folder, are outside it.
  std::string outside = m.root() + "/..";
  auto r = e2e::Tidalix({"install", Manifest(dir, outside), "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);

  for (const char* how : {"uninstall", "run"}) {
    SCOPED_TRACE(how);
    std::remove(m.Host("C:\\report.txt").c_str());
    std::remove(m.Host("C:\\report.txt.err").c_str());
    r = std::string(how) == "uninstall"
            ? e2e::Tidalix({"uninstall", m.root(), "Helper Tool"})
            : e2e::Tidalix({"run", m.root(), "C:\\Program Files\\Helper Product\\HELPER.EXE"});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_EQ(m.Read("C:\\report.txt"),
              "write_outside refused\nread_outside refused\nchild_outside refused\nwrite_inside done\n");
    // What the kernel answered each time: EACCES.
    std::string said = m.Read("C:\\report.txt.err");
    EXPECT_NE(said.find("Permission denied"), std::string::npos) << said;
    EXPECT_FALSE(e2e::fs::exists(outside + "/escaped.txt"));
    EXPECT_FALSE(e2e::fs::exists(outside + "/child.txt"));
    EXPECT_EQ(m.Read("C:\\inside.txt"), "stayed\n");
  }

  // The product's own uninstaller, and the batch file it leaves to the machine's interpreter, run
  // in the same sandbox and take everything back; the transcript outside the machine is written.
  for (const char* file : {"C:\\report.txt", "C:\\report.txt.err", "C:\\inside.txt"}) std::remove(m.Host(file).c_str());
  std::string transcript = dir.dir() + "/transcript.jsonl";
  r = e2e::Tidalix({"uninstall", m.root(), "Helper Product"},
                   {{"TIDALIX_ANSWERS", "OK,OK"}, {"TIDALIX_TRANSCRIPT", transcript}});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  std::string folder = m.Host("C:\\Program Files\\Helper Product");
  EXPECT_TRUE(platform::testing::WaitUntil([&] { return !e2e::fs::exists(folder); }));
  // The batch file itself goes at the next restart, as on Windows.
  r = e2e::Tidalix({"machine", "reboot", m.root()});
  EXPECT_EQ(r.status, 0) << e2e::Describe(r);
  for (const std::string& d : e2e::TreeDiff(pristine, e2e::Tree(m.root()))) ADD_FAILURE() << "left: " << d;
  EXPECT_EQ(e2e::Export(m.root()), registry);
  EXPECT_EQ(platform::testing::ReadLines(transcript).size(), 2u) << "the confirmation and the closing box";
}

// The probe (sandbox_probe.cpp) as C:\PROBE.EXE of `m`.
void InstallProbe(const TempMachine& m) {
  e2e::fs::copy_file(e2e::Bin("sandbox_probe"), m.Host("C:\\PROBE.EXE"), e2e::fs::copy_options::overwrite_existing);
}

// A socket of the test's own, bound (and listening, for a stream) at `address`; -1 on failure.
int Listener(int family, int type, const sockaddr* address, socklen_t size) {
  int fd = socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (bind(fd, address, size) != 0 || (type == SOCK_STREAM && listen(fd, 4) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

int LoopbackListener(int type, int* port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = Listener(AF_INET, type, reinterpret_cast<sockaddr*>(&at), sizeof at);
  socklen_t size = sizeof at;
  if (fd >= 0) getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
  *port = ntohs(at.sin_port);
  return fd;
}

int UnixListener(const std::string& name, bool abstract) {
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  std::memcpy(at.sun_path + (abstract ? 1 : 0), name.data(), name.size());
  return Listener(AF_UNIX, SOCK_STREAM, reinterpret_cast<sockaddr*>(&at),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1));
}

// Whether anything reached the socket: a connection waiting, or a datagram.
bool Reached(int fd, int type) {
  if (type == SOCK_STREAM) {
    int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) close(c);
    return c >= 0;
  }
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) >= 0;
}

TEST(Sandbox, AConfinedProgramReachesNoNetworkSocketOtherTerminalOrProcessOfTheUser) {
  TempMachine m;
  InstallProbe(m);
  int tcpPort = 0, udpPort = 0;
  int tcp = LoopbackListener(SOCK_STREAM, &tcpPort);
  int udp = LoopbackListener(SOCK_DGRAM, &udpPort);
  std::string outsideSocket = m.root() + "/../outside.sock";
  int named = UnixListener(outsideSocket, false);
  std::string abstractName = "tidalix-sandbox-test-" + std::to_string(getpid());
  int abstract = UnixListener(abstractName, true);
  ASSERT_TRUE(tcp >= 0 && udp >= 0 && named >= 0 && abstract >= 0) << std::strerror(errno);
  // Another terminal of the user's, and another process of the user's.
  platform::testing::UserNeighbours other;
  ASSERT_TRUE(other.ok()) << std::strerror(errno);

  struct Case {
    std::string way, arg, said;
    int socket, type;  // what the way would have reached, -1 for none
  } cases[] = {
      {"tcp", std::to_string(tcpPort), "tcp EACCES", tcp, SOCK_STREAM},
      {"udp", std::to_string(udpPort), "udp EACCES", udp, SOCK_DGRAM},
      {"unix", outsideSocket, "unix EACCES", named, SOCK_STREAM},
      {"abstract", abstractName, "abstract EACCES", abstract, SOCK_STREAM},
      {"terminal", other.terminal(), "terminal EACCES", -1, 0},
      {"kill", std::to_string(other.process()), "kill EPERM", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    auto r = e2e::Tidalix({"run", m.root(), "C:\\PROBE.EXE", c.way, c.arg});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_EQ(r.out, c.said + "\n") << e2e::Describe(r);
    if (c.socket >= 0) {
      EXPECT_FALSE(Reached(c.socket, c.type));
    }
  }
  // Nothing came out on the other terminal, and the other process lives on.
  EXPECT_FALSE(other.TerminalWritten());
  EXPECT_TRUE(other.ProcessAlive());
  for (int fd : {tcp, udp, named, abstract}) close(fd);
}

TEST(Sandbox, AProgramTheToolStartsSeesOnlyTheMachinesVariablesAndNoRightsOfRoot) {
  TempMachine m;
  InstallProbe(m);
  std::string transcript = m.root() + "/../transcript.jsonl";
  std::map<std::string, std::string> env = {{"TIDALIX_TEST_SECRET", "hunter2"},
                                            {"HOME", "/root/secret-home"},
                                            {"TIDALIX_TRANSCRIPT", transcript},
                                            {"TIDALIX_ANSWERS", "OK"},
                                            {"TERM", "xterm"}};
  struct Case {
    std::string way, arg, said;
  } cases[] = {
      {"variable", "TIDALIX_TEST_SECRET", "TIDALIX_TEST_SECRET unset"},
      {"variable", "HOME", "HOME unset"},
      {"variable", "TIDALIX_MACHINE", "TIDALIX_MACHINE " + m.root()},
      {"variable", "TIDALIX_TRANSCRIPT", "TIDALIX_TRANSCRIPT " + transcript},
      {"variable", "TIDALIX_ANSWERS", "TIDALIX_ANSWERS OK"},
      {"variable", "TERM", "TERM xterm"},
      {"variable", "PATH", "PATH /usr/bin:/bin"},
      {"parent-environment", "", "parent-environment EACCES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way + " " + c.arg);
    auto r = e2e::Tidalix({"run", m.root(), "C:\\PROBE.EXE", c.way, c.arg}, env);
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_EQ(r.out, c.said + "\n") << e2e::Describe(r);
  }
  if (geteuid() != 0) GTEST_SKIP() << "the rights of root need root";
  m.Write("C:\\mine.txt", "x");
  auto r = e2e::Tidalix({"run", m.root(), "C:\\PROBE.EXE", "capabilities", m.Host("C:\\mine.txt")});
  EXPECT_EQ(r.out, "capabilities none\nchown EPERM\n") << e2e::Describe(r);
  struct stat st;
  ASSERT_EQ(stat(m.Host("C:\\mine.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

// A program of the machine started with `argv` on a pseudo-terminal of its own (80 x 24, its
// controlling terminal), for the terminal screen; reads what it draws.
class OnTerminal {
 public:
  OnTerminal(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      unsetenv("TIDALIX_ANSWERS");
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      std::vector<std::string> copy = argv;
      // "TTY" stands for this terminal's own device.
      for (std::string& a : copy)
        if (a == "TTY") a = ttyname(0);
      std::vector<char*> args;
      for (std::string& a : copy) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~OnTerminal() {
    if (pid_ > 0) kill(pid_, SIGKILL), Wait();
    if (master_ >= 0) close(master_);
  }
  // Reads until `needle` has been drawn `times` times, 10 seconds at most.
  bool WaitFor(const std::string& needle, int times = 1) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto count = [&] {
      int n = 0;
      for (size_t at = out_.find(needle); at != std::string::npos; at = out_.find(needle, at + 1)) ++n;
      return n;
    };
    while (count() < times) {
      if (std::chrono::steady_clock::now() > deadline || ReadSome(100) < 0) return false;
    }
    return true;
  }
  void Send(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  // The exit status, reading what is left meanwhile.
  int Wait() {
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) ReadSome(50);
    while (ReadSome(0) > 0) {}
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Output() const { return out_; }

 private:
  // 1 when something was read, 0 when nothing came within `ms`, -1 when the terminal closed.
  int ReadSome(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return 0;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return -1;
    out_.append(buffer, static_cast<size_t>(n));
    return 1;
  }
  int master_ = -1;
  pid_t pid_ = -1;
  std::string out_;
};

TEST(Sandbox, AConfinedProgramUsesItsOwnTerminalButCannotTypeIntoIt) {
  TempMachine m;
  InstallProbe(m);
  std::string tidalix = e2e::Bin("tidalix");
  {
    OnTerminal t({tidalix, "run", m.root(), "C:\\PROBE.EXE", "tiocsti"}, {});
    EXPECT_EQ(t.Wait(), 0) << t.Output();
    EXPECT_EQ(t.Output(),
              "tiocsti standard input EPERM\r\ntiocsti /dev/tty EPERM\r\ntiocsti /dev/tty modes ok\r\n"
              "tiocsti /dev/tty size ok\r\n");
  }
  {
    OnTerminal t({tidalix, "run", m.root(), "C:\\PROBE.EXE", "terminal", "TTY"}, {});
    EXPECT_EQ(t.Wait(), 0) << t.Output();
    EXPECT_EQ(t.Output(), "escaped\r\nterminal ok\r\n");
  }
}

TEST(Sandbox, TheConfinedUninstallerDrawsItsBoxesOnTheTerminalAndTakesItsAnswersFromTheKeyboard) {
  TempMachine m;
  e2e::ManifestDir dir;
  auto r = e2e::Tidalix({"install", Manifest(dir, m.root() + "/.."), "--machine", m.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  OnTerminal t({e2e::Bin("tidalix"), "uninstall", m.root(), "Helper Product"}, {{"TERM", "xterm"}});
  // Each box is drawn between its top and bottom edges; Enter takes its default button (OK).
  for (int box = 1; box <= 2; ++box) {
    ASSERT_TRUE(t.WaitFor("+\r", 2 * box)) << "box " << box << " never came:\n" << t.Output();
    t.Send("\r");
  }
  EXPECT_EQ(t.Wait(), 0) << t.Output();
  EXPECT_NE(t.Output().find("Helper Product is gone."), std::string::npos) << t.Output();
  std::string folder = m.Host("C:\\Program Files\\Helper Product\\HELPER.EXE");
  EXPECT_TRUE(platform::testing::WaitUntil([&] { return !e2e::fs::exists(folder); }));
}

}  // namespace
