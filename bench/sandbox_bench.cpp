// SPDX-License-Identifier: MIT
// Starting a program of the machine with CreateProcessA and waiting for its end, confined to the
// machine, against the same start without the confinement (what the machine's processes cost at
// the least): the price of the sandbox on every process a program starts.
#include <filesystem>
#include <string>

#include "bench/pairs.h"
#include "bench/programs.h"
#include "platform/core/hostcalls.h"
#include "platform/core/machine.h"
#include "platform/core/sandbox.h"
#include "windows.h"

namespace {

void StartAndWait() {
  STARTUPINFOA si = {};
  si.cb = 68;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  std::string line = "C:\\Tools\\TRIVIAL.EXE";
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) abort();
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (code != 0) abort();
}

void BM_ConfinedStart(benchmark::State& state) {
  std::string machine = bench::Scratch() + "/machine";
  bench::FreshMachine(machine);
  std::filesystem::create_directories(machine + "/drive_c/Tools");
  std::filesystem::copy_file(bench::Program("trivial_start"), machine + "/drive_c/Tools/TRIVIAL.EXE");
  if (!platform::UseMachine(machine)) abort();
  bench::Side job{nullptr, StartAndWait};
  // The kernel "cannot confine" (the host-call table says so) and the variable lets it start.
  bench::Side limit{nullptr, [] {
                      setenv(platform::kUnconfinedVariable, "1", 1);
                      platform::FailNthCall(platform::HC_SANDBOX, 1);
                      StartAndWait();
                      platform::ResetHostCalls();
                      unsetenv(platform::kUnconfinedVariable);
                    }};
  bench::RunPairs(state, "CreateProcessA of a trivial program, confined to the machine | the same start unconfined",
                  job, limit, 1.25, 20);
}

BENCHMARK(BM_ConfinedStart)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
