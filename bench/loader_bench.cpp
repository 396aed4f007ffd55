// Loading a block of 100,000 file entries, against reading the same bytes with one read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "data/uninstall_data.h"

namespace {

const char kExe[] = "C:\\Program Files\\Sample\\REMOVE.EXE";
const std::string kImage = "MZ benchmark program image";
constexpr int kFiles = 100000;

std::string U16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
std::string Text(const std::string& s) { return U16(static_cast<uint16_t>(s.size())) + s; }
std::string Chunk(uint32_t tag, const std::string& body) { return U32(tag) + U32(static_cast<uint32_t>(body.size())) + body; }

size_t PrepareBlock() {
  static size_t blockSize = 0;
  if (blockSize != 0) return blockSize;
  bench::UseBenchMachine(kExe);
  std::string messages = U16(1) + U16(11);
  for (int slot = 0; slot < 11; ++slot) messages += Text("Message text of slot " + std::to_string(slot) + " %s");
  std::string files = U32(kFiles);
  for (int i = 0; i < kFiles; ++i)
    files += Text(".\\FOLDER" + std::to_string(i / 100)) + Text("FILE" + std::to_string(i) + ".DAT") + std::string(1, '\0');
  std::string block = Chunk(TAG_MESSAGES, messages) + Chunk(TAG_REGKEYS, U32(0)) + Chunk(TAG_FILES, files) +
                      Chunk(TAG_SHORTCUTS, U32(0)) + Chunk(TAG_END, "");
  std::filesystem::create_directories(std::filesystem::path(bench::HostPath(kExe)).parent_path());
  std::ofstream(bench::HostPath(kExe), std::ios::binary | std::ios::trunc) << kImage << block;
  blockSize = block.size();
  return blockSize;
}

void BM_LoadUninstallData(benchmark::State& state) {
  size_t size = PrepareBlock();
  if (!StartUp(GetModuleHandleA(nullptr))) state.SkipWithError("start-up failed");
  DataLocator.Offset = static_cast<uint32_t>(kImage.size());
  for (auto _ : state) {
    if (LoadUninstallData() != 1) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(UninstallData.Files);
    state.PauseTiming();
    ReleaseUninstallData();
    state.ResumeTiming();
  }
  ShutDown();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Baseline: the same bytes of the same file in one ReadFile through the stand-in.
void BM_ReadBlockOnce(benchmark::State& state) {
  size_t size = PrepareBlock();
  std::vector<char> buffer(size);
  for (auto _ : state) {
    HANDLE file = CreateFileA(kExe, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetFilePointer(file, static_cast<LONG>(kImage.size()), nullptr, FILE_BEGIN);
    DWORD read = 0;
    ReadFile(file, buffer.data(), static_cast<DWORD>(size), &read, nullptr);
    CloseHandle(file);
    if (read != size) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_ReadBlockOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUninstallData)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
