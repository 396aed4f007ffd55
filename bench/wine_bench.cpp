// SPDX-License-Identifier: MIT
// The Windows build on Wine, where Wine is there: the packed REMOVER.EXE run with /X over 10,000
// listed files in 100 folders against a Win32 C loop of DeleteFileA + RemoveDirectoryA over the
// same tree (DELLOOP.EXE); its start to the first box (the confirmation, answered Cancel) against
// a trivial program that shows one message box (FIRSTBOX.EXE); and its start with a block of
// 100,000 entries to that box against a program that reads the same block with one ReadFile,
// then shows its box (READBLOCK.EXE), which gives the loader's cost per entry on Wine.
//
// Wine's own start (a process of its loader, its DLLs, the server) is most of any program's run
// there, so both sides of a pair are run the same way and timed the same way: one prefix, made
// once per run of this benchmark (scripts/wine-prefix.sh) and kept up by a persistent
// wineserver, and each side a whole process started by BENCHRUN.EXE inside Wine, which times it
// from just before CreateProcessA to its first box and to its exit. Before each timed side the
// dirty pages are written back; the caches stay, or each side would read Wine itself from disk.
// Needs wine and a display (scripts/bench.sh gives it one); without them the benchmarks say so
// and report nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/pairs.h"
#include "bench/programs.h"

namespace {

namespace fs = std::filesystem;

// The Windows programs: the build's (make windows), or those TIDALIX_WIN32_BIN names.
std::string Win32Bin(const std::string& name) {
  const char* dir = std::getenv("TIDALIX_WIN32_BIN");
  return std::string(dir && *dir ? dir : TIDALIX_WIN32_BIN_DIR) + "/" + name;
}

bool OnPath(const std::string& tool) {
  return bench::Run({"/bin/sh", "-c", "command -v " + tool + " >/dev/null"}) == 0;
}

struct Wine {
  std::string prefix;   // host path of the prefix
  std::string missing;  // why the benchmarks cannot run, or ""
  std::vector<std::string> env;
};

void StopServer();

// The prefix, made the first time it is asked for, its server kept up until exit.
const Wine& TheWine() {
  static Wine wine;
  static bool made = false;
  if (made) return wine;
  made = true;
  for (const char* tool : {"wine", "wineserver"})
    if (!OnPath(tool)) wine.missing = std::string(tool) + " is not installed";
  const char* display = std::getenv("DISPLAY");
  if (wine.missing.empty() && (display == nullptr || *display == '\0'))
    wine.missing = "no DISPLAY (scripts/bench.sh runs this on a display of its own)";
  for (const char* exe : {"REMOVER.EXE", "BENCHRUN.EXE", "DELLOOP.EXE", "FIRSTBOX.EXE", "READBLOCK.EXE"})
    if (wine.missing.empty() && !fs::exists(Win32Bin(exe))) wine.missing = Win32Bin(exe) + " is missing (make windows)";
  if (!wine.missing.empty()) return wine;
  wine.prefix = bench::Scratch() + "/prefix";
  wine.env = {"WINEPREFIX=" + wine.prefix, "WINEARCH=win32", "WINEDEBUG=-all",
              "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe="};
  if (bench::Run({std::string(TIDALIX_SOURCE_DIR) + "/scripts/wine-prefix.sh", wine.prefix, "nt"}, wine.env) != 0) {
    wine.missing = "scripts/wine-prefix.sh could not make a prefix";
    return wine;
  }
  // Kept up between the sides, and for at most five minutes after the last Wine process of a run
  // that was killed before it could stop the server itself.
  if (bench::Run({"wineserver", "-p300"}, wine.env) != 0) {
    wine.missing = "wineserver -p300 did not start";
    return wine;
  }
  // Before the scratch folder with the prefix goes (exit handlers run last registered first).
  atexit(StopServer);
  return wine;
}

void StopServer() {
  bench::Run({"wineserver", "-k"}, TheWine().env);
  bench::Run({"wineserver", "-w"}, TheWine().env);
}

// Host path of a Windows path on the prefix's drive C:.
std::string PrefixPath(const std::string& windowsPath) {
  std::string host = TheWine().prefix + "/drive_c";
  for (size_t i = 2; i < windowsPath.size(); ++i) host += windowsPath[i] == '\\' ? '/' : windowsPath[i];
  return host;
}

// The Windows path of a host file, through Wine's drive Z:.
std::string ZPath(const std::string& host) {
  std::string w = "Z:";
  for (char c : host) w += c == '/' ? '\\' : c;
  return w;
}

struct Timing {
  double boxMs = -1;
  double exitMs = -1;
  long code = -1;
};

// Runs a Windows program (its command line as `args`) through BENCHRUN.EXE and gives what it
// measured; aborts when it could not be run.
Timing TimeOnWine(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"wine", ZPath(Win32Bin("BENCHRUN.EXE"))};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out = bench::Scratch() + "/benchrun.txt";
  Timing t;
  if (bench::Run(argv, TheWine().env, false, out) == 0) {
    std::ifstream in(out);
    in >> t.boxMs >> t.exitMs >> t.code;
  }
  if (t.exitMs < 0) {
    std::fprintf(stderr, "bench: BENCHRUN.EXE could not time %s\n", args.empty() ? "" : args[0].c_str());
    abort();
  }
  return t;
}

// A product packed with the Windows build's REMOVER.EXE as its template, on a machine of the
// stand-in, its uninstaller then copied into the prefix: the block is the same either way.
struct Packed {
  std::string exe;     // Windows path of the uninstaller in the prefix
  std::string folder;  // host path of its folder in the prefix
  std::string image;   // host path of the packed file, kept to copy in again
  long blockOffset = 0;
};

Packed Pack(const std::string& name, int folders, int perFolder) {
  std::string work = bench::Scratch() + "/" + name;
  std::string manifest = bench::MakeProduct(work + "/product", name, folders, perFolder, 0);
  std::string machine = work + "/machine";
  bench::FreshMachine(machine);
  Packed p;
  p.exe = "C:\\Program Files\\" + name + "\\REMOVER.EXE";
  if (bench::Run({bench::Program("tidalix"), "pack", manifest, "--machine", machine, "--template",
                  Win32Bin("REMOVER.EXE"), "--out", p.exe}) != 0) {
    std::fprintf(stderr, "bench: cannot pack %s with %s\n", name.c_str(), Win32Bin("REMOVER.EXE").c_str());
    abort();
  }
  p.image = work + "/REMOVER.EXE";
  fs::copy_file(machine + "/drive_c/Program Files/" + name + "/REMOVER.EXE", p.image,
                fs::copy_options::overwrite_existing);
  p.blockOffset = static_cast<long>(fs::file_size(Win32Bin("REMOVER.EXE")));
  p.folder = PrefixPath("C:\\Program Files\\" + name);
  fs::create_directories(p.folder);
  fs::copy_file(p.image, p.folder + "/REMOVER.EXE", fs::copy_options::overwrite_existing);
  return p;
}

// The limits, copied into the prefix as the uninstaller is.
std::string Limit(const std::string& exe) {
  std::string windows = "C:\\Bench\\" + exe;
  fs::create_directories(PrefixPath("C:\\Bench"));
  fs::copy_file(Win32Bin(exe), PrefixPath(windows), fs::copy_options::overwrite_existing);
  return windows;
}

bool Skip(benchmark::State& state) {
  const Wine& wine = TheWine();
  if (wine.missing.empty()) return false;
  state.SkipWithError(("Wine is not there: " + wine.missing).c_str());
  return true;
}

constexpr int kFolders = 100;
constexpr int kPerFolder = 100;

// The tree the install left: empty files in their folders.
void MakeTree(const std::string& folder) {
  for (int f = 0; f < kFolders; ++f) {
    std::string sub = folder + "/D" + std::to_string(f);
    ::mkdir(sub.c_str(), 0755);
    for (int i = 0; i < kPerFolder; ++i) bench::WriteFile(sub + "/F" + std::to_string(i) + ".DAT", 0);
  }
}

void BM_WineSilentUninstall(benchmark::State& state) {
  if (Skip(state)) return;
  static Packed p = Pack("WBench", kFolders, kPerFolder);
  std::string loop = Limit("DELLOOP.EXE");
  // A silent uninstall schedules no self-deletion: the uninstaller stays for the next round.
  auto reinstall = [&] { MakeTree(p.folder); };
  auto leftBehind = [&] {
    return fs::exists(p.folder + "/D0/F0.DAT") || fs::exists(p.folder + "/D" + std::to_string(kFolders - 1));
  };
  bench::Side job{reinstall, nullptr, [&] {
                    Timing t = TimeOnWine({p.exe, "/X"});
                    if (t.code != 0 || leftBehind()) {
                      std::fprintf(stderr, "bench: the uninstall on Wine ended with %ld and left files behind\n",
                                   t.code);
                      abort();
                    }
                    return t.exitMs / 1e3;
                  }};
  bench::Side limit{reinstall, nullptr, [&] {
                      Timing t = TimeOnWine({loop, p.exe.substr(0, p.exe.rfind('\\')), std::to_string(kFolders),
                                             std::to_string(kPerFolder)});
                      if (t.code != 0 || leftBehind()) abort();
                      return t.exitMs / 1e3;
                    }};
  bench::RunPairs(state,
                  "silent uninstall on Wine of 10,000 listed files in 100 folders | a Win32 C loop of DeleteFileA + "
                  "RemoveDirectoryA",
                  job, limit, 1.5, 1, false);
}

void BM_WineStartUp(benchmark::State& state) {
  if (Skip(state)) return;
  static Packed p = Pack("WSmall", 1, 10);
  std::string box = Limit("FIRSTBOX.EXE");
  auto boxTime = [](const std::vector<std::string>& args) {
    Timing t = TimeOnWine(args);
    if (t.boxMs < 0) {
      std::fprintf(stderr, "bench: %s showed no box on Wine\n", args[0].c_str());
      abort();
    }
    return t.boxMs / 1e3;
  };
  // The first run of a program on a prefix sets up what every later one finds ready.
  boxTime({p.exe});
  boxTime({box});
  bench::Side job{nullptr, nullptr, [&] { return boxTime({p.exe}); }};
  bench::Side limit{nullptr, nullptr, [&] { return boxTime({box}); }};
  bench::RunPairs(state, "start of the uninstaller on Wine to its first box | a trivial Win32 program's MessageBox",
                  job, limit, 1.25, 3, false);
  if (!fs::exists(p.folder + "/REMOVER.EXE")) {
    std::fprintf(stderr, "bench: the uninstaller answered Cancel on Wine went all the same\n");
    abort();
  }
}

void BM_WineLoadBlock(benchmark::State& state) {
  if (Skip(state)) return;
  constexpr int kBigFolders = 1000, kBigPerFolder = 100;
  static Packed p = Pack("WLoader", kBigFolders, kBigPerFolder);
  std::string reader = Limit("READBLOCK.EXE");
  auto boxTime = [](const std::vector<std::string>& args) {
    Timing t = TimeOnWine(args);
    if (t.boxMs < 0) abort();
    return t.boxMs / 1e3;
  };
  std::vector<std::string> readArgs = {reader, p.exe, std::to_string(p.blockOffset)};
  boxTime({p.exe});
  boxTime(readArgs);
  bench::Side job{nullptr, nullptr, [&] { return boxTime({p.exe}); }};
  bench::Side limit{nullptr, nullptr, [&] { return boxTime(readArgs); }};
  bench::RunPairs(state,
                  "start of the uninstaller on Wine with a block of 100,000 entries to its first box | a Win32 C "
                  "program reading the same block with one ReadFile, then its box",
                  job, limit, 8, 1, false);
  // What the uninstaller takes per entry beyond the one read of the block.
  double entries = kBigFolders * kBigPerFolder;
  state.counters["per_entry_us"] = (state.counters["job_ms"] - state.counters["limit_ms"]) * 1e3 / entries;
}

BENCHMARK(BM_WineSilentUninstall)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
BENCHMARK(BM_WineStartUp)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();
BENCHMARK(BM_WineLoadBlock)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
