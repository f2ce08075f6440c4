// Picture reading cost: our readers (platform/d3dx9/picture*.cpp) against stb_image as this
// system used it before (JPEG, PNG, BMP, TGA, sides up to 16384), on the same files in one run.
// Each decode runs in a fresh process of its own, so that its CPU time and peak memory are its
// own and a reader that crashes or runs away is reported rather than taking the run down; a
// decode is stopped after 60 seconds. Prints one markdown table row per file and reader.
//
//   bench_pictures [folder for the generated files]
//
// The files are generated: ordinary pictures of each kind, and hostile ones that claim far more
// than they hold or are damaged where the old reader went wrong.
#include <spng.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_run.h"
#include "picture.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

void Be32(Bytes* b, uint32_t v) { b->insert(b->end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }
void Le16(Bytes* b, uint32_t v) { b->insert(b->end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Le32(Bytes* b, uint32_t v) { Le16(b, v & 0xFFFF); Le16(b, v >> 16); }

// A picture with some detail: smooth gradients and a grid, so that coders have work to do.
std::vector<uint8_t> Photo(int w, int h, int channels) {
  std::vector<uint8_t> px(size_t(w) * h * channels);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c)
        px[(size_t(y) * w + x) * channels + c] =
            uint8_t(c == 3 ? 255 - (x ^ y) % 64 : (x * (c + 1) + y * (3 - c) + ((x / 32 + y / 32) % 2) * 60) % 256);
  return px;
}

Bytes Jpeg(int w, int h, bool progressive) {
  tjhandle t = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const std::vector<uint8_t> px = Photo(w, h, 3);
  tjCompress2(t, px.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 90, progressive ? TJFLAG_PROGRESSIVE : 0);
  Bytes b(out, out + size);
  tjFree(out);
  tjDestroy(t);
  return b;
}

void PngChunk(Bytes* png, const char* type, const Bytes& data) {
  Be32(png, uint32_t(data.size()));
  const size_t start = png->size();
  png->insert(png->end(), type, type + 4);
  png->insert(png->end(), data.begin(), data.end());
  Be32(png, uint32_t(crc32(0, png->data() + start, uInt(png->size() - start))));
}

// colour type 6 (RGBA) or 0 (grey); `bits` 8, or 1 for grey. Rows are filtered with "none".
Bytes Png(uint32_t w, uint32_t h, int colourType, int bits, const std::vector<uint8_t>& px) {
  const size_t channels = colourType == 6 ? 4 : 1, row = (w * channels * bits + 7) / 8;
  Bytes raw;
  raw.reserve((row + 1) * h);
  for (uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    if (px.empty()) raw.insert(raw.end(), row, 0);
    else raw.insert(raw.end(), px.begin() + y * row, px.begin() + (y + 1) * row);
  }
  uLongf size = compressBound(uLong(raw.size()));
  Bytes data(size);
  compress2(data.data(), &size, raw.data(), uLong(raw.size()), 6);
  data.resize(size);
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  Be32(&header, w);
  Be32(&header, h);
  header.insert(header.end(), {uint8_t(bits), uint8_t(colourType), 0, 0, 0});
  PngChunk(&png, "IHDR", header);
  PngChunk(&png, "IDAT", data);
  PngChunk(&png, "IEND", {});
  return png;
}

Bytes Bmp24(int w, int h) {
  const size_t row = (size_t(w) * 3 + 3) / 4 * 4;
  Bytes b = {'B', 'M'};
  Le32(&b, uint32_t(54 + row * h));
  Le32(&b, 0);
  Le32(&b, 54);
  Le32(&b, 40);
  Le32(&b, uint32_t(w));
  Le32(&b, uint32_t(h));
  Le16(&b, 1);
  Le16(&b, 24);
  for (int i = 0; i < 6; ++i) Le32(&b, 0);
  const std::vector<uint8_t> px = Photo(w, h, 3);
  for (int y = 0; y < h; ++y) {
    b.insert(b.end(), px.begin() + size_t(y) * w * 3, px.begin() + size_t(y + 1) * w * 3);
    b.resize(b.size() + row - size_t(w) * 3, 0);
  }
  return b;
}

// An 8-bit RLE bitmap whose stream is the end-of-bitmap escape alone.
Bytes BmpRle8EndAtOnce(int w, int h) {
  Bytes b = {'B', 'M'};
  Le32(&b, 54 + 1024 + 2);
  Le32(&b, 0);
  Le32(&b, 54 + 1024);
  Le32(&b, 40);
  Le32(&b, uint32_t(w));
  Le32(&b, uint32_t(h));
  Le16(&b, 1);
  Le16(&b, 8);
  Le32(&b, 1);
  for (int i = 0; i < 5; ++i) Le32(&b, 0);
  b.resize(b.size() + 1024, 0);
  b.insert(b.end(), {0, 1});
  return b;
}

// A grey run-length TGA header, then `packets` runs of 128 texels.
Bytes TgaRuns(int w, int h, size_t packets) {
  Bytes b = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Le16(&b, uint32_t(w));
  Le16(&b, uint32_t(h));
  b.insert(b.end(), {8, 0});
  for (size_t i = 0; i < packets; ++i) b.insert(b.end(), {0xFF, 0x80});
  return b;
}

// A baseline JPEG header for a grey picture of any size, with one short scan of flat blocks.
Bytes JpegClaiming(int w, int h, size_t scanBytes) {
  Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  b.insert(b.end(), 64, 1);
  b.insert(b.end(), {0xFF, 0xC0, 0x00, 11, 8, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w), 1, 1, 0x11, 0});
  b.insert(b.end(), {0xFF, 0xC4, 0x00, 0x26});
  for (uint8_t tableClass : {0x00, 0x10}) {
    b.push_back(tableClass);
    b.push_back(1);
    b.insert(b.end(), 15, 0);
    b.push_back(0);
  }
  b.insert(b.end(), {0xFF, 0xDA, 0x00, 8, 1, 1, 0x00, 0x00, 0x3F, 0x00});
  b.insert(b.end(), scanBytes, 0x00);
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

struct SFile {
  std::string name;
  std::string path;
  size_t bytes;
};

struct SOutcome {
  std::string result;
  double cpuSeconds;
  double peakMB;
};

// Runs one reader on one file in a fresh process (this program again), so that its CPU time and
// peak memory are its own; its exit code 0 is a picture, 1 a refusal, and it writes the peak of
// its own memory (after the program was loaded) to its output.
SOutcome InChild(const char* reader, const std::string& path) {
  const benchchild::SChildRun run = benchchild::RunSelf({"bench_pictures", "--decode", reader, path});
  if (!run.started) return {"not started", 0, 0};
  const int status = run.status;
  SOutcome outcome;
  outcome.cpuSeconds = run.CpuSeconds();
  outcome.peakMB = std::atof(run.output.c_str()) / 1024.0;
  if (WIFEXITED(status)) outcome.result = WEXITSTATUS(status) == 0 ? "picture" : "refused";
  else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) outcome.result = "stopped after 60 s";
  else outcome.result = std::string("crashed (") + strsignal(WTERMSIG(status)) + ")";
  return outcome;
}

// The process's peak resident memory in kB, as the kernel keeps it.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

Bytes Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Ours(const std::string& path) {
  const Bytes file = Read(path);
  d3dximpl::SPictureInfo info;
  const bool tga = path.size() > 4 && path.compare(path.size() - 4, 4, ".tga") == 0;
  if (d3dximpl::ReadPictureInfo(file.data(), file.size(), tga, &info) != D3D_OK) return false;
  d3dximpl::CPixels pixels;
  return d3dximpl::DecodePicture(file.data(), file.size(), info, &pixels) == D3D_OK;
}

bool Stb(const std::string& path) {
  const Bytes file = Read(path);
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
  if (!pixels) return false;
  stbi_image_free(pixels);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--decode") == 0) {
    alarm(60);
    const bool picture = std::strcmp(argv[2], "ours") == 0 ? Ours(argv[3]) : Stb(argv[3]);
    std::printf("%ld\n", PeakKilobytes());
    return picture ? 0 : 1;
  }
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "vela-bench-pictures";
  fs::create_directories(folder);
  std::vector<SFile> files;
  auto add = [&](const std::string& name, const Bytes& bytes) {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    files.push_back({name, path, bytes.size()});
  };
  add("photo-4096-baseline.jpg", Jpeg(4096, 4096, false));
  add("photo-4096-progressive.jpg", Jpeg(4096, 4096, true));
  add("photo-2048-rgba.png", Png(2048, 2048, 6, 8, Photo(2048, 2048, 4)));
  add("photo-4096-24bit.bmp", Bmp24(4096, 4096));
  add("claim-4096-rle-30-bytes.tga", TgaRuns(4096, 4096, 6));
  add("claim-16384-jpeg-15k.jpg", JpegClaiming(16384, 16384, 15000));
  add("claim-8192-jpeg-one-mcu.jpg", JpegClaiming(8192, 8192, 1));
  add("zeros-8192-1bit.png", Png(8192, 8192, 0, 1, {}));
  add("claim-16384-png.png", Png(16384, 16384, 0, 1, {}));
  add("runs-8192-rle.tga", TgaRuns(8192, 8192, size_t(8192) * 8192 / 128));
  add("end-at-once-8192-rle8.bmp", BmpRle8EndAtOnce(8192, 8192));
  Bytes counts = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
  counts.insert(counts.end(), 16, 0xFF);
  add("huffman-counts-23-bytes.jpg", counts);

  std::printf("| File | Bytes | Reader | Result | CPU s | Peak MB |\n| --- | ---: | --- | --- | ---: | ---: |\n");
  for (const SFile& file : files) {
    for (const char* reader : {"ours", "stb_image"}) {
      const SOutcome outcome = InChild(reader, file.path);
      std::printf("| %s | %zu | %s | %s | %.2f | %.0f |\n", file.name.c_str(), file.bytes, reader,
                  outcome.result.c_str(), outcome.cpuSeconds, outcome.peakMB);
      std::fflush(stdout);
    }
  }
  fs::remove_all(folder);
  return 0;
}
