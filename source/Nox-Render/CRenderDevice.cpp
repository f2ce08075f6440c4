/*
 * Keeps the device's catalogue of display-mode profiles, looked up and ordered by the key compared
 * below. The catalogue is saved to a text file beside the hardware ID it was built for.
 * ProfileSystem reads that file back when the hardware matches, or rebuilds the catalogue and
 * writes it again. Removing a mode or caps rewrites the file at once. Start runs the derived
 * StartDevice and then creates the managers; Stop deletes them in reverse order before StopDevice.
 * The window receiver resets the device when the window size no longer matches the back buffer.
 */
#include "CRenderDevice.h"

#include <cstring>
#include <fstream>
#include <iomanip>
#include <tuple>

#include "CResourceManager.h"
#include "Common.h"
#include "IBufferManager.h"
#include "IMeshManager.h"
#include "IRenderManager.h"
#include "ITextureManager.h"
#include "Log.h"

namespace nox {

namespace {
// Joined to the profile path by ProfileFileName.
const char kProfileFileName[] = "System Profile.qmr";
// The upper bound on identifier bytes read, written and compared.
const int32_t kMaxHardwareIDSize = 256;
} // namespace

// Caps and refresh rates are not part of the key. Two profiles of the same type, 800x600 size and
// format are one entry even when their caps differ, so a second insert of such a profile fails.
bool operator<(const SDisplayModeProfile& a, const SDisplayModeProfile& b) {
  return std::tie(a.deviceType, a.width, a.height, a.format) < std::tie(b.deviceType, b.width, b.height, b.format);
}

bool operator==(const SHardwareID& a, const SHardwareID& b) {
  if (a.size != b.size) return false;
  // The size is clamped to 0..256 for memcmp. Sizes that match but lie outside that range compare
  // only the bytes that fit, and the description and driver texts are never compared.
  const int32_t iSize = a.size < 0 ? 0 : (a.size > kMaxHardwareIDSize ? kMaxHardwareIDSize : a.size);
  return std::memcmp(a.identifier, b.identifier, size_t(iSize)) == 0;
}

// ---------------------------------------------------------------------------------------------

CRenderDevice::CRenderDevice(const std::string& sProfilePath)
    : m_bHasProfilePath(!sProfilePath.empty()), m_sProfilePath(sProfilePath), m_bStarted(false),
      m_pResourceManager(nullptr), m_pBufferManager(nullptr), m_pTextureManager(nullptr),
      m_pRenderManager(nullptr), m_pMeshManager(nullptr) {}

CRenderDevice::~CRenderDevice() noexcept(false) {
  // The derived device has stopped already; the resource manager lives as long as the device.
  delete m_pResourceManager;
}

uint32_t CRenderDevice::GetNumDisplayModes() {
  return uint32_t(m_Catalogue.size());
}

int32_t CRenderDevice::GetDisplayModeProfile(uint32_t iIndex, SDisplayModeProfile* pProfile) {
  NOX_GUARD
  if (!pProfile) NOX_RAISE("No profile structure provided");
  // 7 means out of range; std::next walks iIndex entries from the start.
  if (iIndex >= m_Catalogue.size()) return 7;
  *pProfile = *std::next(m_Catalogue.begin(), iIndex);
  return 0;
  NOX_GUARD_END("nox::CRenderDevice::GetDisplayModeProfile")
}

int32_t CRenderDevice::InvalidateDisplayMode(uint32_t iIndex) {
  NOX_GUARD
  if (iIndex >= m_Catalogue.size()) return 7;
  gLog << "Removing invalid mode: " << iIndex << kNewLine;
  // Every later mode moves down one index, so indices held by callers then name other modes.
  m_Catalogue.erase(std::next(m_Catalogue.begin(), iIndex));
  WriteSystemProfile();
  return 0;
  NOX_GUARD_END("nox::CRenderDevice::InvalidateDisplayMode")
}

int32_t CRenderDevice::InvalidateDisplayModeCaps(uint32_t iIndex, EDeviceCaps iCaps) {
  NOX_GUARD
  if (iIndex >= m_Catalogue.size()) return 7;
  auto itProfile = std::next(m_Catalogue.begin(), iIndex);
  // 6 when none of the named caps is set on the mode.
  if ((itProfile->caps & iCaps) == 0) return 6;
  gLog << "Removing invalid caps " << iCaps << " on mode: " << iIndex << kNewLine;
  SDisplayModeProfile profile = *itProfile;
  // Only the named bits are cleared; the others stay.
  profile.caps &= ~iCaps;
  // Caps take no part in the order: the entry keeps its place.
  itProfile = m_Catalogue.erase(itProfile);
  m_Catalogue.insert(itProfile, profile);
  WriteSystemProfile();
  return 0;
  NOX_GUARD_END("nox::CRenderDevice::InvalidateDisplayModeCaps")
}

const SDisplayModeProfile* CRenderDevice::FindDisplayModeProfile(const SDisplayModeProfile* pKey) const {
  NOX_GUARD
  if (!pKey) NOX_RAISE("Invalid parameter");
  // Matches on the key fields only; the pointer stays valid until that entry is erased.
  auto itProfile = m_Catalogue.find(*pKey);
  return itProfile == m_Catalogue.end() ? nullptr : &*itProfile;
  NOX_GUARD_END("nox::CRenderDevice::FindDisplayModeProfile")
}

bool CRenderDevice::AddDisplayModeProfile(const SDisplayModeProfile* pProfile) {
  NOX_GUARD
  if (!pProfile) NOX_RAISE("Invalid parameter");
  // False when an entry of the same key exists; that entry is kept unchanged. The file is not
  // written here.
  return m_Catalogue.insert(*pProfile).second;
  NOX_GUARD_END("nox::CRenderDevice::AddDisplayModeProfile")
}

bool CRenderDevice::AddRefreshRate(const SDisplayModeProfile* pKey, int32_t iRate) {
  NOX_GUARD
  if (!pKey) NOX_RAISE("Invalid parameter");
  auto itProfile = m_Catalogue.find(*pKey);
  if (itProfile == m_Catalogue.end()) return false;
  SDisplayModeProfile profile = *itProfile;
  for (int32_t i = 0; i < profile.refreshCount; ++i)
    if (profile.refreshRates[i] == iRate) return false;
  // A full profile keeps the rates it found first.
  if (profile.refreshCount >= kMaxRefreshRates) return false;
  // Unlike the Invalidate methods, this does not rewrite the file.
  profile.refreshRates[profile.refreshCount++] = iRate;
  itProfile = m_Catalogue.erase(itProfile);
  m_Catalogue.insert(itProfile, profile);
  return true;
  NOX_GUARD_END("nox::CRenderDevice::AddRefreshRate")
}

void CRenderDevice::ProfileSystem() {
  NOX_GUARD
  gLog << "Building System Profile...\n\n";
  if (m_bHasProfilePath) gLog << "Using system profile path:\n  " << m_sProfilePath << "\n\n";

  gLog << "Querying hardware ID...\n";
  // An empty ID after a failed query keeps WriteSystemProfile from writing any file.
  m_HardwareID.size = 0;
  if (GetHardwareID(&m_HardwareID) != 0) {
    gLog.Warn(2, "Error getting hardware ID from system\n\n");
    m_HardwareID.size = 0;
  } else {
    gLog << "  Hardware: " << m_HardwareID.description << "\n  Driver: " << m_HardwareID.driver << "\n\n";
  }

  // A stored catalogue for the same hardware replaces building one.
  if (ReadSystemProfile()) return;

  gLog << "Creating new system profile...\n";
  // A failed read may already have inserted some profiles; clearing keeps them from mixing with
  // the rebuilt ones.
  m_Catalogue.clear();
  BuildSystemProfile();
  gLog << "Success\n\n";
  // The result is not checked; a failure is logged inside.
  WriteSystemProfile();
  NOX_GUARD_END("nox::CRenderDevice::ProfileSystem")
}

std::string CRenderDevice::ProfileFileName() const {
  return NativePath(m_sProfilePath + kPathSeparator + kProfileFileName);
}

// The hardware ID is written as its size, the identifier bytes in decimal, and the two texts
// quoted; a profile as its 107 words in decimal on one line.
bool CRenderDevice::WriteSystemProfile() {
  NOX_GUARD
  if (!m_bHasProfilePath || m_HardwareID.size == 0) return false;
  gLog << "Writing system profile file...\n";

  std::ofstream file(ProfileFileName(), std::ios::out | std::ios::trunc);
  if (!file) {
    gLog.Warn(2, "Error creating system profile file\n");
    return false;
  }

  // ReadSystemProfile expects these words in this order. Only the four version numbers may be any
  // numbers, so changing one side needs the other.
  file << "QM-File\n" << "Application: " << "VA3dOrar" << " Version " << 0 << "." << 0 << " Build " << 0 << "."
       << 0 << "\n" << "FileType: " << "SystemProfile\n\n";
  if (!file) {
    gLog.Warn(2, "Error versioning system profile file\n");
    return false;
  }

  file << m_HardwareID.size;
  // Cast to int so the bytes are written as numbers, not as characters.
  for (int32_t i = 0; i < m_HardwareID.size && i < kMaxHardwareIDSize; ++i) file << ' ' << int(m_HardwareID.identifier[i]);
  // Quoted so that texts containing spaces or quotes read back as one token each.
  file << '\n' << std::quoted(m_HardwareID.description) << '\n' << std::quoted(m_HardwareID.driver) << "\n\n";
  if (!file) {
    gLog.Warn(2, "Error writing hardware ID\n");
    return false;
  }

  file << "NumProfiles: " << m_Catalogue.size() << "\n\n";
  for (const SDisplayModeProfile& profile : m_Catalogue) {
    // The profile is written as raw int32 words in member order, and ReadProfile reads it back the
    // same way. A change to the layout of SDisplayModeProfile therefore misreads older files or
    // fails their checks.
    const int32_t* pWords = reinterpret_cast<const int32_t*>(&profile);
    for (size_t i = 0; i < sizeof(profile) / sizeof(int32_t); ++i) file << (i ? " " : "") << pWords[i];
    file << '\n';
  }
  // Flushed so that a failed write shows in the stream state before success is reported.
  file.flush();
  if (!file) {
    gLog.Warn(2, "Error writing display mode profiles\n");
    return false;
  }
  gLog << "Success\n\n";
  return true;
  NOX_GUARD_END("nox::CRenderDevice::WriteSystemProfile")
}

namespace {

// A wrong word sets failbit, so every later read fails too, and one check after the whole header
// is enough.
void Expect(std::istream& in, const char* sWord) {
  std::string sRead;
  if (in >> sRead && sRead != sWord) in.setstate(std::ios::failbit);
}

// "number.number", with any numbers.
void ExpectVersion(std::istream& in) {
  int32_t iMajor = 0, iMinor = 0;
  char cSeparator = 0;
  // For "1.2" this reads 1, '.' and 2; for "1,2" the stream fails.
  if (in >> iMajor >> cSeparator && cSeparator != '.') in.setstate(std::ios::failbit);
  in >> iMinor;
}

bool ReadHardwareID(std::istream& in, SHardwareID* pID) {
  int32_t iSize = 0;
  // An out-of-range size stops the read before any byte is stored in the identifier.
  if (!(in >> iSize) || iSize < 0 || iSize > kMaxHardwareIDSize) return false;
  pID->size = iSize;
  for (int32_t i = 0; i < iSize; ++i) {
    int iByte = 0;
    // Each byte must lie in 0..255.
    if (!(in >> iByte) || iByte < 0 || iByte > 255) return false;
    pID->identifier[i] = uint8_t(iByte);
  }
  // True only when both quoted texts were read.
  return bool(in >> std::quoted(pID->description) >> std::quoted(pID->driver));
}

bool ReadProfile(std::istream& in, SDisplayModeProfile* pProfile) {
  int32_t* pWords = reinterpret_cast<int32_t*>(pProfile);
  for (size_t i = 0; i < sizeof(*pProfile) / sizeof(int32_t); ++i)
    if (!(in >> pWords[i])) return false;
  // A profile that no device could have written is a damaged file: starting such a mode would
  // end the process instead of rebuilding the catalogue.
  const bool bKnownType = pProfile->deviceType == kHardwareDevice || pProfile->deviceType == kReferenceDevice;
  // The type must be one of the two device types, the size non-zero, the format one with a known
  // depth and the rate count within 0..kMaxRefreshRates.
  if (!bKnownType || pProfile->width == 0 || pProfile->height == 0 || ColourDepth(pProfile->format) < 0 ||
      pProfile->refreshCount < 0 || pProfile->refreshCount > kMaxRefreshRates) {
    in.setstate(std::ios::failbit);
    return false;
  }
  return true;
}

} // namespace

bool CRenderDevice::ReadSystemProfile() {
  NOX_GUARD
  if (!m_bHasProfilePath) return false;

  // A missing file is not a warning; the catalogue is simply built.
  std::ifstream file(ProfileFileName());
  if (!file) {
    gLog << "No stored system profile\n\n";
    return false;
  }

  // Mismatches accumulate in the stream state and are tested once after the last header word.
  for (const char* sWord : {"QM-File", "Application:", "VA3dOrar", "Version"}) Expect(file, sWord);
  ExpectVersion(file);
  Expect(file, "Build");
  ExpectVersion(file);
  Expect(file, "FileType:");
  Expect(file, "SystemProfile");
  if (!file) {
    gLog << "Incorrect system profile version\n\n";
    return false;
  }

  gLog << "Reading stored hardware ID...\n";
  SHardwareID storedID;
  if (!ReadHardwareID(file, &storedID)) {
    gLog.Warn(2, "Error reading stored hardware ID\n");
    return false;
  }
  // The comparison uses the ID's size and bytes only.
  if (storedID != m_HardwareID) {
    gLog << "System hardware has changed\n\n";
    return false;
  }

  gLog << "System hardware unchanged\n\nReading system profile...\n";
  Expect(file, "NumProfiles:");
  uint64_t iCount = 0;
  // A catalogue of no modes at all is more likely a damaged count than the truth: ask the
  // hardware again rather than offer no full-screen modes.
  if (file >> iCount && iCount == 0) file.setstate(std::ios::failbit);
  // Profiles are read one at a time, so a count larger than the file holds costs nothing.
  for (uint64_t i = 0; file && i < iCount; ++i) {
    SDisplayModeProfile profile;
    // A bad profile sets failbit and ends the loop. Profiles already inserted stay, and
    // ProfileSystem clears them before rebuilding. A duplicate key is dropped by the insert.
    if (ReadProfile(file, &profile)) m_Catalogue.insert(profile);
  }
  if (!file) {
    gLog.Warn(2, "Error reading system profile\n");
    return false;
  }
  gLog << "Success\n\n";
  return true;
  NOX_GUARD_END("nox::CRenderDevice::ReadSystemProfile")
}

int32_t CRenderDevice::Start(IOSWindow* pWindow, uint32_t iModeIndex, EDeviceType iType, EDeviceCaps iWantedCaps,
                             uint32_t iBackBufferCount) {
  NOX_GUARD
  if (m_bStarted) NOX_RAISE("Device already started");
  // On failure nothing is created and the device stays unstarted.
  const int32_t iResult = StartDevice(pWindow, iModeIndex, iType, iWantedCaps, iBackBufferCount);
  if (iResult != 0) return iResult;
  // The viewport covers the whole back buffer with depth 0..1.
  SetViewport(0, 0, GetBackBufferWidth(), GetBackBufferHeight(), 0.0f, 1.0f);

  // Made only on the first Start and kept across Stop; the destructor deletes it.
  if (!m_pResourceManager) m_pResourceManager = CreateResourceManager();
  // The mesh manager comes last: its meshes take the buffer, texture and render managers of the
  // started device.
  m_pBufferManager = CreateBufferManager();
  m_pTextureManager = CreateTextureManager();
  m_pRenderManager = CreateRenderManager();
  m_pMeshManager = CreateMeshManager();
  m_bStarted = true;
  return 0;
  NOX_GUARD_END("nox::CRenderDevice::Start")
}

int32_t CRenderDevice::Reset(uint32_t iModeIndex, uint32_t iWantedCaps, uint32_t iBackBufferCount) {
  NOX_GUARD
  if (!m_bStarted) NOX_RAISE("Device has not been started");
  const int32_t iResult = ResetDevice(iModeIndex, iWantedCaps, iBackBufferCount);
  if (iResult != 0) return iResult;
  SetViewport(0, 0, GetBackBufferWidth(), GetBackBufferHeight(), 0.0f, 1.0f);
  return 0;
  NOX_GUARD_END("nox::CRenderDevice::Reset")
}

void CRenderDevice::Stop() {
  NOX_GUARD
  if (!m_bStarted) return;
  // The reverse of creation: the mesh manager goes first while the managers its meshes point to
  // still exist, and StopDevice runs only after all of them are gone.
  delete m_pMeshManager;
  delete m_pRenderManager;
  delete m_pTextureManager;
  delete m_pBufferManager;
  // Nulled so that a later Start creates fresh managers instead of reusing freed ones.
  m_pMeshManager = nullptr;
  m_pRenderManager = nullptr;
  m_pTextureManager = nullptr;
  m_pBufferManager = nullptr;
  StopDevice();
  m_bStarted = false;
  NOX_GUARD_END("nox::CRenderDevice::Stop")
}

void CRenderDevice::AddResourceFolder(const std::string& sFolder) {
  NOX_GUARD
  if (!m_bStarted || !m_pResourceManager) NOX_RAISE("Device has not been started");
  m_pResourceManager->AddResourceFolder(sFolder, "");
  NOX_GUARD_END("nox::CRenderDevice::AddResourceFolder")
}

bool CRenderDevice::RemoveResourceFolder(const std::string& sFolder) {
  NOX_GUARD
  if (!m_bStarted || !m_pResourceManager) NOX_RAISE("Device has not been started");
  return m_pResourceManager->RemoveResourceFolder(sFolder, "");
  NOX_GUARD_END("nox::CRenderDevice::RemoveResourceFolder")
}

void CRenderDevice::RemoveAllResourceFolders() {
  NOX_GUARD
  if (!m_bStarted || !m_pResourceManager) NOX_RAISE("Device has not been started");
  m_pResourceManager->RemoveAllResourceFolders("");
  NOX_GUARD_END("nox::CRenderDevice::RemoveAllResourceFolders")
}

CResourceManager* CRenderDevice::CreateResourceManager() {
  NOX_GUARD
  return new (std::nothrow) CResourceManager(this);
  NOX_GUARD_END("nox::CRenderDevice::CreateResourceManager")
}

// ---------------------------------------------------------------------------------------------

void CWindowReceiver::HandleEvent(const SOSEvent& event) {
  NOX_GUARD
  if (event.category != kWindowEvent || (event.type != 0 && event.type != 1)) return;
  // A zero width or height is ignored.
  if (!m_pDevice || event.key == 0 || event.x == 0) return;
  // Same size as the back buffer: nothing to reset.
  if (uint32_t(event.key) == m_pDevice->GetBackBufferWidth() && uint32_t(event.x) == m_pDevice->GetBackBufferHeight())
    return;
  // kKeepCurrent keeps the mode, caps and buffer count; Reset then sets the viewport to the back
  // buffer's size again.
  if (m_pDevice->IsDeviceCreated()) m_pDevice->Reset(kKeepCurrent, kKeepCurrent, kKeepCurrent);
  NOX_GUARD_END("nox::CWindowReceiver::HandleEvent")
}

} // namespace nox
