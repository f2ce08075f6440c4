// The key of a render process: a material part (bytes 0 to 36) set from the material, 16 bytes
// that no rule writes, and a vertex part (bytes 53 to 59) computed from the vertex layout. Keys
// are hashed and compared whole, so every byte always has a defined value.
#pragma once

#include <cstdint>
#include <cstring>

namespace nox {

struct SRenderProcessSpec {
  uint8_t bytes[60];

  SRenderProcessSpec() { std::memset(bytes, 0, sizeof(bytes)); }
};

// Bytes 0 to 36 are the material's.
const uint32_t kMaterialSpecBytes = 37;

// Values of the material part's fields.
enum ECullMode : uint8_t { kCullCCW = 0, kCullCW = 1, kCullNone = 2 };
enum EAlphaTest : uint8_t { kAlphaTestOff = 0, kAlphaTestGreater = 1, kAlphaTestLess = 2 };
enum EBlendMode : uint8_t { kBlendNone = 0, kBlendAlpha = 1, kBlendMultiply2 = 2, kBlendMultiply = 3, kBlendAdditive = 4 };

// Bit fields, counted from the least significant bit of their byte.
inline uint32_t GetSpecBits(const SRenderProcessSpec& spec, uint32_t iByte, uint32_t iFirstBit, uint32_t iBits) {
  return (spec.bytes[iByte] >> iFirstBit) & ((1u << iBits) - 1u);
}
inline void SetSpecBits(SRenderProcessSpec* pSpec, uint32_t iByte, uint32_t iFirstBit, uint32_t iBits, uint32_t iValue) {
  const uint32_t iMask = ((1u << iBits) - 1u) << iFirstBit;
  pSpec->bytes[iByte] = uint8_t((pSpec->bytes[iByte] & ~iMask) | ((iValue << iFirstBit) & iMask));
}

// The fields of the material part: (byte, first bit, bit count).
struct SSpecField {
  uint32_t byte, firstBit, bits;
};
const SSpecField kSpecDiffuseMode = {0, 0, 2};      // 0 white, 1 opaque colour, 2 colour with alpha
const SSpecField kSpecSpecularMode = {0, 2, 2};     // 0 none, 1 colour
const SSpecField kSpecLighting = {0, 4, 1};
const SSpecField kSpecLightingBeside = {0, 5, 1};   // set with the lighting flag by the importer
const SSpecField kSpecSpecularPower = {0, 6, 1};
const SSpecField kSpecCullMode = {1, 0, 2};         // ECullMode
const SSpecField kSpecFillMode = {1, 2, 2};         // 0 solid, 1 wireframe, 2 points
const SSpecField kSpecFlatShading = {1, 4, 1};
const SSpecField kSpecAlphaTest = {1, 5, 2};        // EAlphaTest
const SSpecField kSpecAlphaRef = {2, 0, 8};
const SSpecField kSpecBlendMode = {3, 0, 3};        // EBlendMode
const SSpecField kSpecStageCount = {4, 0, 4};
// Stage k: byte 5 + 2k bits 0-3 its texture-coordinate set and bit 4 a flag; byte 6 + 2k bits 0-3.
inline SSpecField SpecStageTexCoordSet(uint32_t k) { return {5 + 2 * k, 0, 4}; }
inline SSpecField SpecStageFlag(uint32_t k) { return {5 + 2 * k, 4, 1}; }
inline SSpecField SpecStageSecond(uint32_t k) { return {6 + 2 * k, 0, 4}; }

inline uint32_t GetSpecField(const SRenderProcessSpec& spec, const SSpecField& f) {
  return GetSpecBits(spec, f.byte, f.firstBit, f.bits);
}
inline void SetSpecField(SRenderProcessSpec* pSpec, const SSpecField& f, uint32_t iValue) {
  SetSpecBits(pSpec, f.byte, f.firstBit, f.bits, iValue);
}

} // namespace nox
