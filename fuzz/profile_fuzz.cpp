// Feeds arbitrary bytes to the render device as its system profile file, as a start-up reads it,
// and uses the catalogue it accepts: every mode read back and given another refresh rate. Any
// crash, sanitizer report, hang or oversized allocation is a fault, and so is an accepted mode
// that no device could have written.
//
// The device is the common part alone (the catalogue and its file) with nothing behind it: its
// hardware ID is the one the seeds were written with, and a rebuilt catalogue is empty. The few
// services of the OS layer it reaches are defined here on the file system alone.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CRenderDevice.h"
#include "Common.h"
#include "IOSWindow.h"
#include "paths.h"

namespace nox {

bool FileExists(const std::string& sPath) { return std::filesystem::exists(win32sim::HostPath(sPath)); }
std::string NativePath(const std::string& sPath) { return win32sim::HostPath(sPath); }
bool SystemMessageBox(const std::string& sText, const std::string& sCaption, bool) {
  std::fprintf(stderr, "%s: %s\n", sCaption.c_str(), sText.c_str());
  return true;
}

} // namespace nox

namespace {

class CCatalogueOnly : public nox::CRenderDevice {
public:
  using CRenderDevice::CRenderDevice;
  ~CCatalogueOnly() noexcept(false) override {}

  bool IsDeviceCreated() override { return false; }
  bool IsDeviceBusy() override { return false; }
  bool IsResetPending() override { return false; }
  bool IsWindowed() override { return true; }
  // What fuzz/seeds/profile was written with.
  int32_t GetHardwareID(nox::SHardwareID* pID) override {
    pID->size = 4;
    for (int i = 0; i < 4; ++i) pID->identifier[i] = uint8_t(i + 1);
    pID->description = "Fuzzing adapter";
    pID->driver = "none";
    return 0;
  }
  int32_t GetDesktopProfile(nox::EDeviceType, nox::SDisplayModeProfile*) override { return 16; }
  uint32_t GetBackBufferWidth() override { return 0; }
  uint32_t GetBackBufferHeight() override { return 0; }
  float GetBackBufferRatio() override { return 1.0f; }
  int32_t SetViewport(uint32_t, uint32_t, uint32_t, uint32_t, float, float) override { return 0; }
  int32_t StartRender() override { return 0; }
  void FinishRender() override {}
  int32_t FlipBackBuffer() override { return 0; }
  void ClearBackBuffer(bool, uint32_t, bool, float) override {}
  int32_t StartDevice(nox::IOSWindow*, uint32_t, nox::EDeviceType, nox::EDeviceCaps, uint32_t) override { return 16; }
  int32_t ResetDevice(uint32_t, uint32_t, uint32_t) override { return 16; }
  void StopDevice() override {}
  void BuildSystemProfile() override {}
  nox::IBufferManager* CreateBufferManager() override { return nullptr; }
  nox::ITextureManager* CreateTextureManager() override { return nullptr; }
  nox::IRenderManager* CreateRenderManager() override { return nullptr; }
  nox::IMeshManager* CreateMeshManager() override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path s_Folder =
      std::filesystem::temp_directory_path() / ("profile_fuzz_" + std::to_string(getpid()));
  static const bool s_bMade = [] {
    std::filesystem::create_directories(s_Folder);
    std::atexit([] {
      std::error_code error;
      std::filesystem::remove_all(s_Folder, error);
    });
    return true;
  }();
  (void)s_bMade;
  {
    std::ofstream file(s_Folder / "System Profile.qmr", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  try {
    CCatalogueOnly device(s_Folder.string());
    device.ProfileSystem();
    for (uint32_t i = 0; i < device.GetNumDisplayModes(); ++i) {
      nox::SDisplayModeProfile profile;
      if (device.GetDisplayModeProfile(i, &profile) != 0) __builtin_trap();
      const bool bKnownType = profile.deviceType == nox::kHardwareDevice || profile.deviceType == nox::kReferenceDevice;
      if (!bKnownType || profile.width == 0 || profile.height == 0 || nox::ColourDepth(profile.format) < 0 ||
          profile.refreshCount < 0 || profile.refreshCount > nox::kMaxRefreshRates)
        __builtin_trap();
      device.AddRefreshRate(&profile, 1 + int32_t(i));
    }
  } catch (const nox::CFatalException& e) {
    // Fatal errors are for misuse of the device, never for the contents of its file.
    std::fprintf(stderr, "fatal: %s\n%s\n", e.GetMessage().c_str(), e.GetCallStack().c_str());
    __builtin_trap();
  }
  return 0;
}
