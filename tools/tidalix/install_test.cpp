// SPDX-License-Identifier: MIT
// An install is all or nothing: whatever step fails, and however (a full disk, a registry that
// stops answering, a folder that cannot be made), the machine is afterwards exactly as before.
#include "tools/tidalix/install.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "platform/advapi32/regtext.h"
#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/testing/testing.h"
#include "tools/tidalix/block.h"
#include "tools/tidalix/machine_access.h"

namespace tidalix {
namespace {
namespace fs = std::filesystem;

// Changes the manifest's file `i` (the table gives each file as a copy).
void Edit(Manifest& m, size_t i, const std::function<void(ManifestFile&)>& change) {
  ManifestFile f = m.files[i];
  change(f);
  m.files.Set(i, f);
}

// Everything of a machine: each file and folder with its mode and content, and the registry.
// The registry's own files, lock files, the processes' shared counters and the named mutexes are
// storage, not state; the registry is compared as its export instead. The machine's log and its
// record of started processes are records of what ran, not state. A large file (a program) is
// told by its size, inode and time of change rather than read whole.
std::vector<std::string> Snapshot(const std::string& root) {
  std::vector<std::string> out;
  std::map<std::string, std::string> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    if (rel.rfind("registry.db", 0) == 0 || rel.rfind("mutex", 0) == 0 || it->path().extension() == ".lock" ||
        rel == "counters" || rel.rfind("log", 0) == 0 || rel == "state" || rel == "state/priorities.log")
      continue;
    struct stat st;
    lstat(it->path().c_str(), &st);
    std::string what = std::to_string(st.st_mode & 07777);
    if (S_ISREG(st.st_mode) && st.st_size > (1 << 20)) {
      what += " " + std::to_string(st.st_size) + " bytes, inode " + std::to_string(st.st_ino) + ", changed " +
              std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    } else if (S_ISREG(st.st_mode)) {
      std::ifstream in(it->path(), std::ios::binary);
      what += " " + std::string((std::istreambuf_iterator<char>(in)), {});
    }
    entries[rel] = what;
  }
  for (const auto& [path, what] : entries) out.push_back(path + " " + what);
  std::string error;
  std::istringstream registry(platform::ExportRegText("", &error) + error);
  for (std::string line; std::getline(registry, line);) out.push_back(line);
  return out;
}

// The lines only one of two snapshots has, "- line" (before only) and "+ line" (after only).
std::string Differences(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::multiset<std::string> a(after.begin(), after.end()), b(before.begin(), before.end());
  std::string diff;
  for (const std::string& line : before)
    if (!a.count(line)) diff += "- " + line.substr(0, 200) + "\n";
  for (const std::string& line : after)
    if (!b.count(line)) diff += "+ " + line.substr(0, 200) + "\n";
  return diff;
}

class AllOrNothing : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::path(::testing::TempDir()) / ("all-or-nothing-" + std::to_string(getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    // Small stand-ins for the built binaries keep a hundred machines cheap: a template with its
    // marker and no block, the real server, and no command interpreter. The REGSVR32.EXE that
    // registers the server is the built one, linked into each copy (Fresh) rather than copied.
    fs::path bin = base_ / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "remover", std::ios::binary) << "MZ template " << kMarker << std::string(4, '\0') << " end";
    fs::copy_file(platform::testing::BinDir() + "/sample_server.dll", bin / "sample_server.dll");
    regsvr_ = base_ / "regsvr";
    fs::copy_file(platform::testing::BinDir() + "/regsvr", regsvr_);
    platform::MachineOptions o;
    o.binDir = bin.string();
    ASSERT_TRUE(platform::CreateMachine((base_ / "pristine").string(), o, nullptr));
    std::string error;
    ASSERT_TRUE(
        LoadManifest(platform::testing::SourceDir() + "/samples/sample-product/manifest.json", &manifest_, &error))
        << error;
    options_.placeholders["bin"] = bin.string();
    options_.templatePath = (bin / "remover").string();
  }
  void TearDown() override {
    platform::ResetHostCalls();
    platform::ForgetMachine();
    fs::remove_all(base_);
  }

  // A copy of the pristine machine, made this process's machine.
  std::string Fresh() {
    std::string root = (base_ / ("m" + std::to_string(++copies_))).string();
    fs::copy(base_ / "pristine", root, fs::copy_options::recursive);
    fs::create_hard_link(regsvr_, root + "/drive_c/WINNT/System32/REGSVR32.EXE");
    platform::ForgetMachine();
    EXPECT_TRUE(platform::UseMachine(root));
    return root;
  }

  fs::path base_, regsvr_;
  int copies_ = 0;
  Manifest manifest_;
  InstallOptions options_;
};

// The report's lines come back as they were told, each kept as what it adds to the one before.
TEST(InstallReport, TheLinesComeBackAsTold) {
  std::vector<std::string> told;
  for (int i = 0; i < 200; ++i)
    told.push_back("copied C:\\Program Files\\P\\D" + std::to_string(i / 10) + "\\F" + std::to_string(i) + ".DAT");
  told.insert(told.begin() + 70, {"", "created folder C:\\P", "created folder C:\\P\\Sub", "c", std::string(300, 'x')});
  ReportLines lines;
  for (const std::string& line : told) lines.push_back(line);
  ASSERT_EQ(lines.size(), told.size());
  EXPECT_EQ(lines.Lines(), told);
  for (size_t k : {size_t{0}, size_t{63}, size_t{64}, size_t{70}, size_t{74}, told.size() - 1})
    EXPECT_EQ(lines[k], told[k]) << k;
}

TEST_F(AllOrNothing, EveryStepFailedInTurnLeavesTheMachineAsItWas) {
  // A good install, to learn its changes and which host calls each of them makes.
  std::string root = Fresh();
  std::vector<std::string> steps;
  std::vector<std::vector<unsigned>> counts;
  auto counted = [] {
    std::vector<unsigned> c;
    for (int k = 0; k < platform::HC_COUNT; ++k) c.push_back(platform::HostCallCount(platform::HostCall(k)));
    return c;
  };
  InstallOptions recording = options_;
  recording.beforeChange = [&](const std::string& step) {
    steps.push_back(step);
    counts.push_back(counted());
  };
  platform::ResetHostCalls();
  InstallReport good;
  ASSERT_TRUE(InstallProduct(manifest_, recording, &good)) << good.failure;
  counts.push_back(counted());
  ASSERT_GT(steps.size(), 20u);

  const char* const kNames[] = {"alloc", "open",     "read",   "write",   "unlink",   "rmdir",   "mkdir",   "spawn",
                                "brush", "font",     "dialog", "window",  "registry", "xattr",   "sandbox", "rename",
                                "chmod", "truncate", "stat",   "readdir", "fstat",    "journal", "engine"};
  static_assert(std::size(kNames) == platform::HC_COUNT, "a name for every kind of host call");
  size_t failed = 0, tolerated = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    for (int k = 0; k < platform::HC_COUNT; ++k) {
      if (counts[i + 1][k] == counts[i][k]) continue;  // this step makes no call of that kind
      SCOPED_TRACE(steps[i] + ", its first " + kNames[k] + " call failing");
      root = Fresh();
      std::vector<std::string> before = Snapshot(root);
      InstallOptions failing = options_;
      size_t seen = 0;
      failing.beforeChange = [&](const std::string&) {
        // A write fails as on a full disk.
        if (seen++ == i) platform::FailNthCall(platform::HostCall(k), 1, false, k == platform::HC_WRITE ? ENOSPC : 0);
      };
      platform::ResetHostCalls();
      InstallReport r;
      bool ok = InstallProduct(manifest_, failing, &r);
      platform::ResetHostCalls();
      if (ok) {
        // A failure the install may get over (a call it retries, or one whose result it ignores).
        ++tolerated;
        std::cout << "got over " << steps[i] << " (" << kNames[k] << ")\n";
        continue;
      }
      ++failed;
      EXPECT_TRUE(r.checked) << r.failure;
      EXPECT_TRUE(r.stuck.empty()) << r.stuck.front();
      EXPECT_EQ(Differences(before, Snapshot(root)), "") << r.failure;
      std::cout << "failed " << steps[i] << " (" << kNames[k] << "): " << r.failure << "; undid " << r.undone.size()
                << " changes\n";
    }
  }
  std::cout << failed << " failures, each undone whole; " << tolerated << " got over\n";
  EXPECT_GT(failed, steps.size());
}

// What can be seen before anything changes is refused before anything changes.
TEST_F(AllOrNothing, WhatTheChecksFindChangesNothing) {
  struct Case {
    const char* what;
    std::function<void(Manifest&)> spoil;
    const char* named;
  } cases[] = {
      {"a name with a forbidden character",
       [](Manifest& m) { Edit(m, 1, [](ManifestFile& f) { f.name = "READ?ME.TXT"; }); }, "files[1] (READ?ME.TXT)"},
      {"a device name", [](Manifest& m) { Edit(m, 0, [](ManifestFile& f) { f.name = "CON.EXE"; }); },
       "the name of a device"},
      {"a text the code page cannot hold", [](Manifest& m) { m.texts[0] = "\xE4\xB8\xAD"; }, "texts.caption"},
      {"a name the code page cannot hold",
       [](Manifest& m) { Edit(m, 0, [](ManifestFile& f) { f.name = "\xE4\xB8\xAD.EXE"; }); }, "files[0]"},
      {"a font name the code page cannot hold",
       [](Manifest& m) { Edit(m, 6, [](ManifestFile& f) { f.fontName = "\xE4\xB8\xAD"; }); }, "fontName"},
      {"a text over 65,535 bytes", [](Manifest& m) { m.texts[2] = std::string(70000, 'x'); }, "texts.done"},
      {"a name over 255 bytes",
       [](Manifest& m) { Edit(m, 3, [](ManifestFile& f) { f.name = std::string(256, 'n'); }); },
       "more than a name may"},
      {"a subkey name over 255 bytes", [](Manifest& m) { m.registry[1].subkey += std::string(256, 'k'); },
       "registry[1]"},
      {"a relative install folder", [](Manifest& m) { m.installFolder = "Sample Tools"; }, "installFolder"},
      {"a missing source", [](Manifest& m) { Edit(m, 5, [](ManifestFile& f) { f.source = "files/none.dll"; }); },
       "files[5] (SAMPLESH.DLL): source"},
      {"a folder as a source", [](Manifest& m) { Edit(m, 0, [](ManifestFile& f) { f.source = "files/help"; }); },
       "is a folder, not a file"},
      {"an unknown text code page", [](Manifest& m) { m.codepage = 4711; }, "code page 4711"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string root = Fresh();
    std::vector<std::string> before = Snapshot(root);
    Manifest m = manifest_;
    c.spoil(m);
    InstallReport r;
    EXPECT_FALSE(InstallProduct(m, options_, &r));
    EXPECT_FALSE(r.checked);
    EXPECT_NE(r.failure.find(c.named), std::string::npos) << r.failure;
    EXPECT_EQ(Differences(before, Snapshot(root)), "");
  }
  // A machine whose code page is none a machine may have is no machine to install on.
  std::string root = Fresh();
  std::ofstream(root + "/machine.ini", std::ios::app) << "codepage=4712\n";
  platform::ForgetMachine();
  std::string error;
  EXPECT_FALSE(platform::UseMachine(root, &error));
  EXPECT_NE(error.find("machine.ini:8: codepage=4712: the code page must be one of"), std::string::npos) << error;
}

// What stands on the machine where the install needs a folder or puts a file is found, however
// many files the folder gets and wherever the folder lies below one that is not there yet.
TEST_F(AllOrNothing, WhatStandsInTheWayIsFoundBeforeAnythingChanges) {
  struct Case {
    const char* what;
    const char* folder;  // made on the machine, below C:\Program Files
    const char* file;    // written on the machine, below C:\Program Files
    const char* named;
  } cases[] = {
      {"a file where the install folder goes", nullptr, "Sample Tools",
       "Sample Tools is a file, where the install needs a folder"},
      {"a file where a folder below a new one goes", "Sample Tools", "Sample Tools\\Help",
       "Help is a file, where the install needs a folder"},
      {"a folder where the second file of a folder goes", "Sample Tools\\README.TXT", nullptr,
       "README.TXT is a folder, where the install puts a file"},
      {"a folder where a file of a deeper folder goes", "Sample Tools\\Help\\English\\INDEX.TXT", nullptr,
       "INDEX.TXT is a folder, where the install puts a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string root = Fresh();
    std::string programs = root + "/drive_c/Program Files/";
    auto host = [&](std::string path) {
      std::replace(path.begin(), path.end(), '\\', '/');
      return programs + path;
    };
    if (c.folder) fs::create_directories(host(c.folder));
    if (c.file) std::ofstream(host(c.file)) << "in the way";
    std::vector<std::string> before = Snapshot(root);
    InstallReport r;
    EXPECT_FALSE(InstallProduct(manifest_, options_, &r));
    EXPECT_NE(r.failure.find(c.named), std::string::npos) << r.failure;
    EXPECT_EQ(Differences(before, Snapshot(root)), "");
  }
}

// A file of an earlier install that the new one replaces, and a shared count it lowers, come
// back as they were.
TEST_F(AllOrNothing, WhatWasThereBeforeIsPutBack) {
  std::string root = Fresh();
  InstallReport first;
  ASSERT_TRUE(InstallProduct(manifest_, options_, &first)) << first.failure;
  std::vector<std::string> before = Snapshot(root);
  Manifest m = manifest_;
  m.registry.push_back(m.registry[0]);
  m.registry.back().subkey = "Software\\Sample Tools\\" + std::string(10, 'k');
  // The new install's README.TXT differs from the one in place, so that there is one to put back;
  // SAMPLESH.DLL is no longer shared, so that the count the first install added comes off and
  // goes back on.
  Edit(m, 1, [](ManifestFile& f) { f.source = "files/help/help.txt"; });
  Edit(m, 5, [](ManifestFile& f) { f.flags = 0; });
  InstallOptions failing = options_;
  failing.beforeChange = [&](const std::string& step) {
    if (step.find("kkkkkkkkkk") != std::string::npos) platform::FailNthCall(platform::HC_REGISTRY, 1);
  };
  InstallReport r;
  EXPECT_FALSE(InstallProduct(m, failing, &r));
  platform::ResetHostCalls();
  EXPECT_TRUE(r.stuck.empty());
  bool putBack = false;
  for (const std::string& line : r.undone)
    putBack = putBack || line.find("put back C:\\Program Files\\Sample Tools\\README.TXT") == 0;
  EXPECT_TRUE(putBack) << "the read-only README.TXT of the first install is written back";
  EXPECT_NE(
      std::find(r.undone.begin(), r.undone.end(), "raised the shared count of C:\\WINNT\\System32\\SAMPLESH.DLL again"),
      r.undone.end());
  EXPECT_EQ(Differences(before, Snapshot(root)), "");
}

// A file the failed step never wrote is not named among what could not be undone: here a
// program of the machine runs from the file the install replaces, so the host refuses to write
// it, and writing it back would be refused the same way. Made read-only first, the file gets
// back the attribute the attempt took from it.
TEST_F(AllOrNothing, AFileTheFailedStepNeverWroteIsNotNamedAsStuck) {
  std::string root = Fresh();
  InstallReport first;
  ASSERT_TRUE(InstallProduct(manifest_, options_, &first)) << first.failure;
  std::string tool = root + "/drive_c/Program Files/Sample Tools/TOOL.EXE";
  fs::remove(tool);
  fs::copy_file("/bin/sleep", tool);
  ASSERT_EQ(chmod(tool.c_str(), 0555), 0);
  pid_t running = fork();
  if (running == 0) {
    execl(tool.c_str(), "TOOL.EXE", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(running, 0);
  bool started = platform::testing::WaitUntil([&] {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(running) + "/exe", ec) == fs::path(tool);
  });
  std::vector<std::string> before = Snapshot(root);
  InstallReport r;
  bool ok = InstallProduct(manifest_, options_, &r);
  std::vector<std::string> after = Snapshot(root);
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
  ASSERT_TRUE(started);
  EXPECT_FALSE(ok);
  EXPECT_NE(r.failure.find("files[0] (TOOL.EXE): copy"), std::string::npos) << r.failure;
  EXPECT_TRUE(r.stuck.empty()) << r.stuck.front();
  EXPECT_EQ(Differences(before, after), "") << r.failure;
}

}  // namespace
}  // namespace tidalix
