// The screen hard copy of a 640 x 480 VGA screen holding the test card: into the
// printer device writing a spool file (the program's default printer), into memory,
// and with the video memory read byte by byte through the interface instead of a row
// per call, to show what the row reads save.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/test_card.h"
#include "graphics/framebuffer_device.h"
#include "host/printer_device.h"
#include "plotlib/hard_copy.h"
#include "support/memory_byte_sink.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

struct VgaScreen {
  FramebufferDevice device;
  HardCopyScreen screen;
  VgaScreen() {
    int driver = graphics_driver::kDetect, mode = 0;
    device.InitGraph(driver, mode, "");
    DrawTestCard(device);
    screen = {driver, device.GetMaxX(), device.GetMaxY(), 0xA000};
  }
};

// Video memory read one byte per call, as the interface's default row read does.
class ByteByByte : public VideoMemory {
 public:
  explicit ByteByByte(VideoMemory& memory) : memory_(memory) {}
  uint8_t ReadVideoByte(uint16_t segment, uint16_t offset) override {
    return memory_.ReadVideoByte(segment, offset);
  }

 private:
  VideoMemory& memory_;
};

void Copy(benchmark::State& state, const VgaScreen& vga, VideoMemory& memory, ByteSink& printer) {
  std::string error;
  if (!HardCopy(vga.screen, memory, printer, 0, 6, &error)) state.SkipWithError(error.c_str());
}

void BM_HardCopyVgaIntoFile(benchmark::State& state) {
  VgaScreen vga;
  TempDirectory dir("hard-copy-bench");
  const std::string spool = dir.File("LPT1.PRN");
  PrinterDevice printer(spool);
  for (auto _ : state) {
    Copy(state, vga, vga.device, printer);
    state.PauseTiming();
    std::filesystem::resize_file(spool, 0);  // keeps the file small; not part of a copy
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 38765);
}
BENCHMARK(BM_HardCopyVgaIntoFile)->Unit(benchmark::kMicrosecond);

void BM_HardCopyVgaIntoMemory(benchmark::State& state) {
  VgaScreen vga;
  MemoryByteSink printer;
  for (auto _ : state) {
    printer.bytes.clear();
    Copy(state, vga, vga.device, printer);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 38765);
}
BENCHMARK(BM_HardCopyVgaIntoMemory)->Unit(benchmark::kMicrosecond);

void BM_HardCopyVgaReadByteByByte(benchmark::State& state) {
  VgaScreen vga;
  ByteByByte memory(vga.device);
  MemoryByteSink printer;
  for (auto _ : state) {
    printer.bytes.clear();
    Copy(state, vga, memory, printer);
  }
}
BENCHMARK(BM_HardCopyVgaReadByteByByte)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace micropinch
