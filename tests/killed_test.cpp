// SPDX-License-Identifier: MIT
// An uninstall killed (SIGKILL) at any moment: it never removes what its block does not list,
// the registry stays whole and readable, nothing outside the machine changes, and running the
// uninstall again ends the job.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "tests/e2e.h"

extern char** environ;

namespace {
using platform::testing::TempMachine;
using Clock = std::chrono::steady_clock;

// ENTER takes every box's default button: OK, then Yes for the read-only and the shared file.
const char kAnswers[] = "TIDALIX_ANSWERS=ENTER,ENTER,ENTER,ENTER,ENTER,ENTER,ENTER,ENTER";

// Starts `tidalix uninstall MACHINE "Sample Tools"` without waiting for it, in a process group of
// its own with the uninstaller it starts (a batch file the uninstaller starts lives in a session
// of its own, as on Windows it outlives its parent).
pid_t StartUninstall(const std::string& machine) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TIDALIX_", 8) != 0) env.emplace_back(*e);
  env.emplace_back(kAnswers);
  std::vector<std::string> args = {e2e::Bin("tidalix"), "uninstall", machine, "Sample Tools"};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1), dup2(null, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Whether process `pid` has ended (a zombie counts as ended).
bool Gone(long pid) {
  if (kill(static_cast<pid_t>(pid), 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

// Waits until every process the machine's programs started (its record of process creations,
// "PID create PARENT") has ended: a batch file the killed uninstaller left goes on working.
bool Quiet(const std::string& machine) {
  return platform::testing::WaitUntil([&] {
    std::ifstream in(machine + "/state/priorities.log");
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      long pid = 0;
      std::string what;
      if (words >> pid >> what && what == "create" && !Gone(pid)) return false;
    }
    return true;
  });
}

// The machine's tree once it holds still: a process started just before the kill may not be in
// the record yet.
std::map<std::string, std::string> SettledTree(const std::string& machine) {
  auto tree = e2e::Tree(machine);
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto again = e2e::Tree(machine);
    if (again == tree) break;
    tree = again;
  }
  return tree;
}

int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return status;
}

TEST(Killed, AnUninstallKilledAtAnyMomentRemovesNothingUnlistedAndARerunEndsTheJob) {
  TempMachine pristine;
  auto r = e2e::Tidalix({"install", e2e::Samples() + "/other-product/manifest.json", "--machine", pristine.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  auto treeBefore = e2e::Tree(pristine.root());
  r = e2e::Tidalix({"install", e2e::Samples() + "/sample-product/manifest.json", "--machine", pristine.root()});
  ASSERT_EQ(r.status, 0) << e2e::Describe(r);
  // A file of the user's in the product's folder: listed nowhere, so it stays, and so does its folder.
  pristine.Write("C:\\Program Files\\Sample Tools\\MYNOTES.TXT", "mine");
  treeBefore["drive_c/Program Files/Sample Tools"] = "dir";
  treeBefore["drive_c/Program Files/Sample Tools/MYNOTES.TXT"] =
      e2e::Tree(pristine.root())["drive_c/Program Files/Sample Tools/MYNOTES.TXT"];
  std::string outside = pristine.root() + "/../outside.txt";
  std::ofstream(outside) << "outside";
  // What must survive any kill: everything but the product's own files and folders.
  auto installed = e2e::Tree(pristine.root());
  std::vector<std::string> unlisted, listed;
  for (const auto& [path, what] : installed)
    if (!treeBefore.count(path)) listed.push_back(path);
  for (const auto& [path, what] : treeBefore)
    if (path.find("SAMPLESH.DLL") == std::string::npos) unlisted.push_back(path);

  auto copy = [&](int n) {
    std::string root = pristine.root() + "/../kill" + std::to_string(n);
    e2e::fs::remove_all(root);
    e2e::fs::copy(pristine.root(), root, e2e::fs::copy_options::recursive);
    return e2e::fs::canonical(root).string();
  };
  // How long an uninstall takes here, to spread the kills over it.
  std::string timed = copy(0);
  auto start = Clock::now();
  EXPECT_EQ(Reap(StartUninstall(timed)), 0);
  auto whole = Clock::now() - start;
  std::cout << "an uninstall takes " << std::chrono::duration_cast<std::chrono::milliseconds>(whole).count() << " ms\n";

  // Two kills while the programs start, the others at growing delays after the uninstaller's first
  // removal, when the work is under way.
  struct Kill {
    bool afterFirstRemoval;
    Clock::duration delay;
  };
  std::vector<Kill> kills = {{false, whole / 4}, {false, whole / 2}};
  for (int us : {0, 200, 500, 1000, 2000, 4000, 8000, 16000, 32000, 64000})
    kills.push_back({true, std::chrono::microseconds(us)});
  const int kKills = static_cast<int>(kills.size());
  int killed = 0, partway = 0, twice = 0;
  for (int n = 1; n <= kKills; ++n) {
    std::string root = copy(n);
    SCOPED_TRACE("kill " + std::to_string(n) + " of " + std::to_string(kKills));
    pid_t pid = StartUninstall(root);
    if (kills[n - 1].afterFirstRemoval) {
      auto anyGone = [&] {
        for (const std::string& path : listed)
          if (!e2e::fs::exists(e2e::fs::path(root) / path)) return true;
        return false;
      };
      auto ended = [&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
      };
      while (!anyGone() && !ended()) std::this_thread::yield();
    }
    std::this_thread::sleep_for(kills[n - 1].delay);
    kill(-pid, SIGKILL);  // tidalix and the uninstaller
    int status = Reap(pid);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killed;
    EXPECT_TRUE(Quiet(root)) << "a process of the machine does not end";

    // What the block does not list is all there; the registry opens; outside is untouched.
    auto after = SettledTree(root);
    size_t gone = 0;
    for (const std::string& path : listed) gone += !after.count(path);
    std::cout << "kill " << n << ": " << gone << " of the product's " << listed.size() << " files and folders gone\n";
    if (gone > 0 && gone < listed.size()) ++partway;
    for (const std::string& path : unlisted) {
      auto it = after.find(path);
      EXPECT_TRUE(it != after.end() && it->second == treeBefore[path]) << "removed or changed: " << path;
    }
    r = e2e::Tidalix({"reg", "export", root});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_NE(r.out.find("[HKEY_LOCAL_MACHINE\\Software\\Other Product]"), std::string::npos);

    // Run again: by its Uninstall key while that is there, else by the uninstaller itself.
    std::string remover = "C:\\Program Files\\Sample Tools\\REMOVER.EXE";
    std::string exe = root + "/drive_c/Program Files/Sample Tools/REMOVER.EXE";
    if (e2e::Tidalix({"programs", root}).out.find("Sample Tools") != std::string::npos)
      r = e2e::Tidalix({"uninstall", root, "Sample Tools"}, {{"TIDALIX_ANSWERS", kAnswers + 16}});
    else if (e2e::fs::exists(exe)) r = e2e::Tidalix({"run", root, remover}, {{"TIDALIX_ANSWERS", kAnswers + 16}});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    EXPECT_TRUE(platform::testing::WaitUntil([&] { return !e2e::fs::exists(exe); })) << "the uninstaller stays";
    r = e2e::Tidalix({"machine", "reboot", root});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    // The product is gone; its shared library only when a count was taken down twice (the run
    // killed after counting, as documented).
    for (const std::string& d : e2e::TreeDiff(treeBefore, e2e::Tree(root))) {
      if (d.find("SAMPLESH.DLL") == std::string::npos) ADD_FAILURE() << "after the rerun: " << d;
      else ++twice;
    }
    EXPECT_EQ(e2e::Tidalix({"programs", root}).out, "Other Product\n");
    e2e::fs::remove_all(root);
  }
  std::ifstream in(outside);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "outside");
  std::cout << killed << " of " << kKills << " uninstalls killed while they ran, " << partway << " part-way; " << twice
            << " reruns counted the shared library down a second time and removed it\n";
  EXPECT_GE(killed, kKills / 2);
  EXPECT_GE(partway, 1) << "no kill came while the uninstaller was removing";
}

}  // namespace
