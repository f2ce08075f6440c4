// The render process of the Direct3D 9 device: the material's render states, a vertex
// declaration for the bucket's layout, and a shader pair compiled from the shader files in the
// working folder (one pair for untextured, one for textured buckets).
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <set>
#include <string>

#include "CRenderProcess.h"

namespace nox {

// The shader files, looked up in the working folder.
extern const char kDiffuseVertexShaderFile[];     // "Diffuse.vsh"
extern const char kDiffuseTexVertexShaderFile[];  // "DiffuseTex.vsh"
extern const char kColPixelShaderFile[];          // "Col.psh"
extern const char kColTexPixelShaderFile[];       // "ColTex.psh"

class CGenericProcessDX : public CRenderProcess {
public:
  // Makes the declaration and compiles the pair the bucket needs. What fails is written to
  // standard output with the compiler's message, once per text when a set of what was already
  // written is given, and leaves the process unable to draw.
  CGenericProcessDX(IDirect3DDevice9* pDevice, const SRenderProcessSpec& spec, const SRenderBucketSpec& bucketSpec,
                    std::set<std::string>* pReported = nullptr);
  ~CGenericProcessDX() noexcept(false) override;

  const SRenderProcessSpec* GetRenderProcessSpec() override { return &m_Spec; }
  void Start(const SRenderContext* pContext) override;
  void Finish() override {}
  void SetPrimitiveData(TMatrixArrayRef pMatrices, const SRenderRecord& record) override;
  bool CanDraw() override;

  IDirect3DVertexDeclaration9* GetVertexDeclaration() const { return m_pVertexDeclaration; }
  IDirect3DVertexShader9* GetVertexShader() const { return m_pVertexShader; }
  IDirect3DPixelShader9* GetPixelShader() const { return m_pPixelShader; }

  CGenericProcessDX(const CGenericProcessDX&) = delete;
  CGenericProcessDX& operator=(const CGenericProcessDX&) = delete;

private:
  // The code of one shader file, or null after reporting why there is none.
  ID3DXBuffer* Compile(const char* sFileName, const char* sProfile, ID3DXConstantTable** ppTable,
                       std::set<std::string>* pReported);

  IDirect3DDevice9* m_pDevice;
  SRenderProcessSpec m_Spec;
  IDirect3DVertexDeclaration9* m_pVertexDeclaration = nullptr;
  IDirect3DVertexShader9* m_pVertexShader = nullptr;
  ID3DXConstantTable* m_pVertexConstants = nullptr;
  IDirect3DPixelShader9* m_pPixelShader = nullptr;
  ID3DXConstantTable* m_pPixelConstants = nullptr;
};

} // namespace nox
