// Vertex and pixel shaders, the float4 constant registers, and the GL programs draws run: one per
// vertex shader code, pixel shader code, alpha-test function and shading mode, linked on first use
// and kept on the device while shaders of that code exist (shader objects made from equal code
// share their programs). Without shaders draws run the fixed-function stand-in, a program of the
// device's own.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "buffers.h"
#include "device.h"
#include "shader_code.h"

namespace d3d9impl {

// What the two shader kinds share: the code, checked when the shader is made, and its inputs.
class CShaderObject : public CDeviceChild {
public:
  const shadercode::SShaderCode& Code() const { return m_Code; }
  // The vertex inputs (vertex shaders only; empty for pixel shaders).
  const SInputLayout* Layout() const { return m_pLayout; }
  // The same for every shader object of the device made from the same code.
  uint32_t CodeId() const { return m_iCodeId; }

protected:
  CShaderObject(CDevice* device, shadercode::SShaderCode&& code, const SInputLayout* layout, uint32_t codeId)
      : CDeviceChild(device), m_Code(std::move(code)), m_pLayout(layout), m_iCodeId(codeId) {}
  ~CShaderObject() override;

private:
  shadercode::SShaderCode m_Code;
  const SInputLayout* m_pLayout;
  uint32_t m_iCodeId;
};

class CVertexShader final : public IDirect3DVertexShader9, public CShaderObject {
public:
  CVertexShader(CDevice* device, shadercode::SShaderCode&& code, const SInputLayout* layout, uint32_t codeId)
      : CShaderObject(device, std::move(code), layout, codeId) {}
  ULONG AddRef() override { return AddRefChild(); }
  ULONG Release() override { return ReleaseChild(); }

private:
  ~CVertexShader() override = default;
};

class CPixelShader final : public IDirect3DPixelShader9, public CShaderObject {
public:
  CPixelShader(CDevice* device, shadercode::SShaderCode&& code, uint32_t codeId)
      : CShaderObject(device, std::move(code), nullptr, codeId) {}
  ULONG AddRef() override { return AddRefChild(); }
  ULONG Release() override { return ReleaseChild(); }

private:
  ~CPixelShader() override = default;
};

// A linked GL program and what GL was last given of its uniforms.
struct SProgram {
  GLuint name = 0;  // 0 when it did not link: draws with it are refused
  const SInputLayout* layout = nullptr;
  bool fixedFunction = false;
  std::vector<uint8_t> samplerStages;  // texture stages it samples

  GLint vertexRegisters = -1, pixelRegisters = -1;
  GLsizei vertexRegisterCount = 0, pixelRegisterCount = 0;
  GLint positionScale = -1, positionOffset = -1, alphaRef = -1;
  // The fixed-function program's own.
  GLint transformed = -1, viewport = -1, depthRange = -1, textured = -1, alphaFunc = -1;

  // Last uploaded: register versions (0: never) and uniform values.
  uint64_t vertexVersion = 0, pixelVersion = 0;
  std::array<float, 4> scaleValue = {}, offsetValue = {}, viewportValue = {};
  std::array<float, 2> depthRangeValue = {};
  float alphaRefValue = -1.0f;
  GLint transformedValue = -1, texturedValue = -1, alphaFuncValue = -1;
  bool uploaded = false;  // the values above mean something
};

struct CDevice::SShaderState {
  static constexpr UINT kVertexRegisters = shadercode::kMaxVertexRegisters;
  static constexpr UINT kPixelRegisters = shadercode::kMaxPixelRegisters;

  CVertexShader* vertexShader = nullptr;
  CPixelShader* pixelShader = nullptr;
  std::array<std::array<float, 4>, kVertexRegisters> vertexRegisters = {};
  std::array<std::array<float, 4>, kPixelRegisters> pixelRegisters = {};
  uint64_t vertexVersion = 1, pixelVersion = 1;  // moved on by every write

  struct SKey {
    uint32_t vertex;  // code ids; 0 for none
    uint32_t pixel;
    DWORD alphaFunc;  // D3DCMP_ALWAYS without alpha test; 0 for the fixed-function programs
    bool flat;
    bool operator<(const SKey& o) const;
    bool operator==(const SKey& o) const;
  };
  std::map<SKey, std::unique_ptr<SProgram>> programs;
  SKey lastKey = {0, 0, 0, false};
  SProgram* last = nullptr;  // the program of lastKey

  // Shader code by its bytes: its id and how many shader objects have it. Objects of equal code
  // share programs, so that a program is linked (and the renderer compiles its code) once.
  struct SCode {
    uint32_t id;
    uint32_t objects;
  };
  std::map<std::vector<uint8_t>, SCode> codes;
  uint32_t nextCodeId = 1;

  // Input layouts by content, for the life of the device; [0] is the fixed-function one.
  std::vector<std::unique_ptr<SInputLayout>> layouts;
};

} // namespace d3d9impl
