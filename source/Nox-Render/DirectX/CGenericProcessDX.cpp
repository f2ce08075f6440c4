/*
 * Sets up and applies one render process on a Direct3D 9 device. The constructor builds a vertex
 * declaration from the layout of the bucket's first stream. It then compiles a vertex and pixel
 * shader pair, chosen by whether the bucket has surfaces. Each failure is logged through Report
 * and leaves the matching pointer null, which CanDraw then reports. Start pushes the spec's render
 * states, the declaration, both shaders and the view-projection matrix to the device.
 * SetPrimitiveData then sets each record's world matrix, so Start comes before a process's
 * primitives.
 */
#include "CGenericProcessDX.h"

#include <cstring>

#include "Common.h"
#include "IBuffer.h"
#include "Log.h"
#include "MeshDataType.h"
#include "EngineFiles.h"

namespace nox {

const char kDiffuseVertexShaderFile[] = "Diffuse.vsh";
const char kDiffuseTexVertexShaderFile[] = "DiffuseTex.vsh";
const char kColPixelShaderFile[] = "Col.psh";
const char kColTexPixelShaderFile[] = "ColTex.psh";

static_assert(sizeof(CMatrix4x4) == sizeof(D3DXMATRIX), "node matrices are handed to the shaders as they lie");

namespace {

// Shader model 2.0 targets for the vertex and pixel shaders.
const char kVertexProfile[] = "vs_2_0";
const char kPixelProfile[] = "ps_2_0";

// Every process of a broken shader file would say the same: say it once, as a warning of the
// engine log (the compiler's messages on the lines after the first).
void Report(const std::string& sText, std::set<std::string>* pReported) {
  if (pReported && !pReported->insert(sText).second) return;
  std::string sWarning = sText;
  while (!sWarning.empty() && sWarning.back() == '\n') sWarning.pop_back();
  gLog.Warn(2, sWarning.c_str());
}

// Clearing after the release means a later call, or the destructor, does not release the same
// object a second time.
template <class T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

} // namespace

CGenericProcessDX::CGenericProcessDX(IDirect3DDevice9* pDevice, const SRenderProcessSpec& spec,
                                     const SRenderBucketSpec& bucketSpec, std::set<std::string>* pReported)
    : m_pDevice(pDevice), m_Spec(spec) {
  NOX_GUARD
  if (!pDevice || bucketSpec.streamCount == 0 || !bucketSpec.streams[0]) NOX_RAISE("Invalid parameter");
  D3DVERTEXELEMENT9 elements[kMaxDeclElements + 1];
  if (!VertexDeclFromDataStruct(bucketSpec.streams[0]->GetDataType(), elements) ||
      FAILED(m_pDevice->CreateVertexDeclaration(elements, &m_pVertexDeclaration)) || !m_pVertexDeclaration) {
    // Cleared so that a failed creation leaves nothing to release. Returning here leaves every
    // shader pointer null, so CanDraw is false.
    m_pVertexDeclaration = nullptr;
    Report("Can't make a vertex declaration for a render process: its vertex layout has no Direct3D form\n",
           pReported);
    return;
  }

  // Any surface in the bucket selects the textured shader pair.
  const bool bTextured = bucketSpec.surfaceCount != 0;
  const char* sVertexFile = bTextured ? kDiffuseTexVertexShaderFile : kDiffuseVertexShaderFile;
  const char* sPixelFile = bTextured ? kColTexPixelShaderFile : kColPixelShaderFile;

  if (ID3DXBuffer* pCode = Compile(sVertexFile, kVertexProfile, &m_pVertexConstants, pReported)) {
    // A creation failure nulls the shader but keeps the constant table that Compile filled; the
    // destructor still releases that table.
    if (FAILED(m_pDevice->CreateVertexShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &m_pVertexShader)))
      m_pVertexShader = nullptr;
    // The compiled code is freed whether or not creation worked.
    pCode->Release();
    if (!m_pVertexShader) Report(std::string("Can't create vertex shader from: ") + sVertexFile + "\n", pReported);
  }
  if (ID3DXBuffer* pCode = Compile(sPixelFile, kPixelProfile, &m_pPixelConstants, pReported)) {
    if (FAILED(m_pDevice->CreatePixelShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &m_pPixelShader)))
      m_pPixelShader = nullptr;
    pCode->Release();
    if (!m_pPixelShader) Report(std::string("Can't create pixel shader from: ") + sPixelFile + "\n", pReported);
  }
  NOX_GUARD_END("nox::CGenericProcessDX::CGenericProcessDX")
}

// Each pointer may be null after a failed construction, and ReleaseAndClear skips those.
CGenericProcessDX::~CGenericProcessDX() noexcept(false) {
  NOX_GUARD
  ReleaseAndClear(m_pPixelShader);
  ReleaseAndClear(m_pPixelConstants);
  ReleaseAndClear(m_pVertexShader);
  ReleaseAndClear(m_pVertexConstants);
  ReleaseAndClear(m_pVertexDeclaration);
  NOX_GUARD_END("nox::CGenericProcessDX::~CGenericProcessDX")
}

ID3DXBuffer* CGenericProcessDX::Compile(const char* sFileName, const char* sProfile, ID3DXConstantTable** ppTable,
                                        std::set<std::string>* pReported) {
  ID3DXBuffer* pCode = nullptr;
  ID3DXBuffer* pErrors = nullptr;
  const std::string sPath = FindShaderFile(sFileName);
  const HRESULT hr =
      D3DXCompileShaderFromFileA(sPath.c_str(), nullptr, nullptr, "main", sProfile, 0, &pCode, &pErrors, ppTable);
  std::string sMessages;
  if (pErrors) {
    const char* pText = static_cast<const char*>(pErrors->GetBufferPointer());
    // Bounded by the buffer's size, so message text without a terminating zero is not read past
    // its end.
    if (pText) sMessages.assign(pText, strnlen(pText, pErrors->GetBufferSize()));
    pErrors->Release();
  }
  // Success needs both the code and a constant table, since the vertex matrices are set through
  // the table.
  if (SUCCEEDED(hr) && pCode && *ppTable) return pCode;
  // Half a result is no result: nothing is kept that could not be drawn with.
  ReleaseAndClear(pCode);
  ReleaseAndClear(*ppTable);
  std::string sText = "Can't compile shader: " + sPath + "\n" + sMessages;
  // Report keys its once-only set on this exact text and strips the trailing newlines only for the
  // log line.
  if (!sText.empty() && sText.back() != '\n') sText += '\n';
  Report(sText, pReported);
  return nullptr;
}

bool CGenericProcessDX::CanDraw() {
  // The pixel constant table is not checked, because only vertex constants are set, in Start and
  // SetPrimitiveData.
  return m_pVertexDeclaration && m_pVertexShader && m_pVertexConstants && m_pPixelShader;
}

// Every state this process relies on is set from the spec on each call. Cull, fill, alpha-test and
// blend values outside their cases raise, while an unknown depth mode turns depth testing off.
void CGenericProcessDX::Start(const SRenderContext* pContext) {
  NOX_GUARD
  if (!pContext) NOX_RAISE("Invalid parameter");
  m_pDevice->SetRenderState(D3DRS_LIGHTING, GetSpecField(m_Spec, kSpecLighting) ? TRUE : FALSE);

  switch (GetSpecField(m_Spec, kSpecCullMode)) {
    case kCullCCW: m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW); break;
    case kCullCW: m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW); break;
    case kCullNone: m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE); break;
    default: NOX_RAISE("Invalid parameter");
  }
  switch (GetSpecField(m_Spec, kSpecFillMode)) {
    case 0: m_pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID); break;
    case 1: m_pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME); break;
    case 2: m_pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT); break;
    default: NOX_RAISE("Invalid parameter");
  }
  m_pDevice->SetRenderState(D3DRS_SHADEMODE, GetSpecField(m_Spec, kSpecFlatShading) ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);

  // Read for every mode, but written to the device only when an alpha test is enabled.
  const DWORD iAlphaRef = GetSpecField(m_Spec, kSpecAlphaRef);
  switch (GetSpecField(m_Spec, kSpecAlphaTest)) {
    case kAlphaTestOff: m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE); break;
    case kAlphaTestGreater:
      m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
      m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
      m_pDevice->SetRenderState(D3DRS_ALPHAREF, iAlphaRef);
      break;
    case kAlphaTestLess:
      m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
      m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
      m_pDevice->SetRenderState(D3DRS_ALPHAREF, iAlphaRef);
      break;
    default: NOX_RAISE("Invalid parameter");
  }

  struct SBlend {
    DWORD source, destination;
  };
  switch (GetSpecField(m_Spec, kSpecBlendMode)) {
    case kBlendNone: m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE); break;
    case kBlendAlpha:
    case kBlendMultiply2:
    case kBlendMultiply:
    case kBlendAdditive: {
      // Indexed by the blend mode's own value, so each row must sit at its constant's value; the
      // leading row only fills index 0.
      const SBlend kBlends[5] = {{0, 0},
                                 {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                 {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR},
                                 {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
                                 {D3DBLEND_ONE, D3DBLEND_ONE}};
      const SBlend& blend = kBlends[GetSpecField(m_Spec, kSpecBlendMode)];
      m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      m_pDevice->SetRenderState(D3DRS_SRCBLEND, blend.source);
      m_pDevice->SetRenderState(D3DRS_DESTBLEND, blend.destination);
      break;
    }
    default: NOX_RAISE("Invalid parameter");
  }

  // Mode 0 tests with less-or-equal and writes depth. Mode 1 always passes but still writes. Mode
  // 2 tests without writing.
  switch (GetSpecField(m_Spec, kSpecDepthMode)) {
    case 0:
      m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
      m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
      m_pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
      break;
    case 1:
      m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
      m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
      m_pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
      break;
    case 2:
      m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
      m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
      m_pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
      break;
    default: m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE); break;
  }

  m_pDevice->SetVertexDeclaration(m_pVertexDeclaration);
  m_pDevice->SetVertexShader(m_pVertexShader);
  m_pDevice->SetPixelShader(m_pPixelShader);
  // The matrix bytes are passed as they lie, which the size static_assert above supports. The
  // constant is found by name in the compiled vertex shader's table.
  if (m_pVertexConstants)
    m_pVertexConstants->SetMatrix(m_pDevice, "ViewProjMatrix",
                                  reinterpret_cast<const D3DXMATRIX*>(&pContext->viewProjectionMatrix));
  NOX_GUARD_END("nox::CGenericProcessDX::Start")
}

// Picks the record's node matrix by record.nodeIndex from the array the reference points to. Start
// has already set the view-projection half of the transform.
void CGenericProcessDX::SetPrimitiveData(TMatrixArrayRef pMatrices, const SRenderRecord& record) {
  NOX_GUARD
  if (!pMatrices || !*pMatrices) NOX_RAISE("Invalid parameter");
  if (m_pVertexConstants)
    m_pVertexConstants->SetMatrix(m_pDevice, "WorldMatrix",
                                  reinterpret_cast<const D3DXMATRIX*>(&(*pMatrices)[record.nodeIndex]));
  NOX_GUARD_END("nox::CGenericProcessDX::SetPrimitiveData")
}

} // namespace nox
