// Loading a block of 100,000 file entries, against one pread of the same bytes into memory just
// obtained.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/pairs.h"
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

void BM_LoadBlock(benchmark::State& state) {
  size_t size = PrepareBlock();
  if (!StartUp(GetModuleHandleA(nullptr))) state.SkipWithError("start-up failed");
  DataLocator.Offset = static_cast<uint32_t>(kImage.size());
  int fd = ::open(bench::HostPath(kExe).c_str(), O_RDONLY | O_CLOEXEC);
  bench::Side job{ReleaseUninstallData, [] {
                    if (LoadUninstallData() != 1 || UninstallData.FileCount != kFiles) abort();
                  }};
  // The bytes land in memory the process had not touched, as the loaded records do.
  bench::Side limit{nullptr, [&] {
                      char* buffer = static_cast<char*>(
                          ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
                      if (::pread(fd, buffer, size, static_cast<off_t>(kImage.size())) != static_cast<ssize_t>(size))
                        abort();
                      benchmark::DoNotOptimize(buffer);
                      ::munmap(buffer, size);
                    }};
  bench::RunPairs(state, "loading a block of 100,000 entries | one pread of the same bytes", job, limit, 8, 10);
  ::close(fd);
  ReleaseUninstallData();
  ShutDown();
}

BENCHMARK(BM_LoadBlock)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
