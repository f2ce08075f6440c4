// The draws: what they may read checked against the buffers, then the program, vertex array,
// texture stages and render states brought to GL through the state cache, and one GL draw call.
#include <algorithm>
#include <cstring>

#include "buffers.h"
#include "shaders.h"

namespace d3d9impl {

struct SDraw {
  GLenum mode = GL_TRIANGLES;
  UINT count = 0;  // vertices or indices
  bool indexed = false;
  UINT startVertex = 0;
  INT baseVertex = 0;
  UINT startIndex = 0;
};

namespace {

// Mode and vertex count of a primitive run; false for an unknown type or too many primitives.
bool DescribePrimitives(D3DPRIMITIVETYPE type, UINT primitives, UINT maxPrimitives, SDraw* draw) {
  if (primitives > maxPrimitives) return false;
  switch (type) {
    case D3DPT_POINTLIST: draw->mode = GL_POINTS; draw->count = primitives; return true;
    case D3DPT_LINELIST: draw->mode = GL_LINES; draw->count = primitives * 2; return true;
    case D3DPT_LINESTRIP: draw->mode = GL_LINE_STRIP; draw->count = primitives + 1; return true;
    case D3DPT_TRIANGLELIST: draw->mode = GL_TRIANGLES; draw->count = primitives * 3; return true;
    case D3DPT_TRIANGLESTRIP: draw->mode = GL_TRIANGLE_STRIP; draw->count = primitives + 2; return true;
    case D3DPT_TRIANGLEFAN: draw->mode = GL_TRIANGLE_FAN; draw->count = primitives + 2; return true;
    default: return false;
  }
}

GLenum CompareFunc(DWORD func) {
  switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    case D3DCMP_ALWAYS: return GL_ALWAYS;
    default: return GL_LEQUAL;
  }
}

GLenum BlendFactor(DWORD blend, GLenum otherwise) {
  switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    default: return otherwise;
  }
}

GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum PolygonMode(DWORD fill) {
  switch (fill) {
    case D3DFILL_POINT: return GL_POINT;
    case D3DFILL_WIREFRAME: return GL_LINE;
    default: return GL_FILL;
  }
}

// Points the vertex array at the bound streams and index buffer, where they differ from what it
// points at already, and gives the inputs no stream feeds their fallback values.
void ApplyVertexArray(d3d9gl::CGLState& gl, SVertexArray& array, const CDevice::SVertexState& state, bool indexed) {
  const bool caching = gl.Caching();
  gl.BindVertexArray(array.name);
  for (UINT stream = 0; stream < 16; ++stream) {
    if (!(array.streams & (1u << stream))) continue;
    const CDevice::SVertexState::SStream& bound = state.streams[stream];
    const SVertexArray::SStream wanted = {bound.buffer->Store().Serial(), bound.offset, bound.stride};
    if (caching && array.bound[stream] == wanted) continue;
    array.bound[stream] = wanted;
    gl.BindArrayBuffer(bound.buffer->Store().Name());
    for (const SVertexArray::SAttribute& attribute : array.attributes) {
      if (attribute.element->Stream != stream) continue;
      const SAttribFormat& format = AttribFormat(attribute.element->Type);
      const void* offset = reinterpret_cast<const void*>(uintptr_t(bound.offset) + attribute.element->Offset);
      const bool integerData = format.type != GL_FLOAT && format.type != GL_HALF_FLOAT && format.size != GL_BGRA &&
                               !format.normalised;
      if (attribute.integer && integerData)
        glVertexAttribIPointer(attribute.location, format.size, format.type, GLsizei(bound.stride), offset);
      else
        glVertexAttribPointer(attribute.location, format.size, format.type, format.normalised, GLsizei(bound.stride),
                              offset);
      // A stride of 0 gives every vertex the first one's data, as an attribute per instance does
      // in a draw of one instance.
      glVertexAttribDivisor(attribute.location, bound.stride == 0 ? 1 : 0);
    }
  }
  for (const SInputLayout::SInput* input : array.unfed) gl.VertexAttrib(input->location, input->fallback);
  if (indexed) {
    const CIndexBuffer* indices = state.indices;
    if (!caching || array.indices != indices->Store().Serial()) {
      array.indices = indices->Store().Serial();
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->Store().Name());
    }
  }
}

} // namespace

void CDevice::ApplyRenderStates() {
  d3d9gl::CGLState& gl = GL();
  ApplyViewport(m_Viewport);
  gl.Enable(GL_SCISSOR_TEST, false);
  gl.ColourMask(true, true, true, true);
  gl.Enable(GL_DITHER, m_RenderStates[D3DRS_DITHERENABLE] != 0);

  const bool depthTest = m_RenderStates[D3DRS_ZENABLE] != D3DZB_FALSE;
  gl.Enable(GL_DEPTH_TEST, depthTest);
  if (depthTest) gl.DepthFunc(CompareFunc(m_RenderStates[D3DRS_ZFUNC]));
  gl.DepthMask(m_RenderStates[D3DRS_ZWRITEENABLE] != 0);

  const bool stencil = m_RenderStates[D3DRS_STENCILENABLE] != 0;
  gl.Enable(GL_STENCIL_TEST, stencil);
  if (stencil) {
    gl.StencilFunc(CompareFunc(m_RenderStates[D3DRS_STENCILFUNC]), GLint(m_RenderStates[D3DRS_STENCILREF] & 0xFF),
                   GLuint(m_RenderStates[D3DRS_STENCILMASK]));
    gl.StencilOp(StencilOp(m_RenderStates[D3DRS_STENCILFAIL]), StencilOp(m_RenderStates[D3DRS_STENCILZFAIL]),
                 StencilOp(m_RenderStates[D3DRS_STENCILPASS]));
    gl.StencilMask(GLuint(m_RenderStates[D3DRS_STENCILWRITEMASK]));
  }

  const bool blend = m_RenderStates[D3DRS_ALPHABLENDENABLE] != 0;
  gl.Enable(GL_BLEND, blend);
  if (blend) {
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(BlendFactor(m_RenderStates[D3DRS_SRCBLEND], GL_ONE), BlendFactor(m_RenderStates[D3DRS_DESTBLEND], GL_ZERO));
  }

  // Direct3D names the winding as seen on screen. With clip control GL judges facing on the
  // picture as it is shown whichever the origin, so clockwise stays clockwise; without it the
  // vertex stage turns the FBO's picture over, which mirrors every triangle in GL's window.
  const DWORD cull = m_RenderStates[D3DRS_CULLMODE];
  const bool culling = cull == D3DCULL_CW || cull == D3DCULL_CCW;
  gl.Enable(GL_CULL_FACE, culling);
  if (culling) {
    gl.FrontFace(m_pContext->HasClipControl() || DrawsIntoWindow() ? GL_CW : GL_CCW);  // front: clockwise
    gl.CullFace(cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
  }
  gl.PolygonMode(PolygonMode(m_RenderStates[D3DRS_FILLMODE]));
}

HRESULT CDevice::RunDraw(const SDraw& draw) {
  SVertexState& state = VertexState();
  CVertexDeclaration* declaration = state.declaration;
  if (!declaration) return D3DERR_INVALIDCALL;

  // Everything the draw reads must lie inside the buffers: GL gives no such promise of its own.
  int64_t lastVertex;
  if (draw.indexed) {
    const CIndexBuffer* indices = state.indices;
    if (!indices || uint64_t(draw.startIndex) + draw.count > indices->IndexCount()) return D3DERR_INVALIDCALL;
    UINT lowest, highest;
    indices->IndexRange(draw.startIndex, draw.count, false, &lowest, &highest);
    lastVertex = int64_t(draw.baseVertex) + highest;
    int64_t firstVertex = int64_t(draw.baseVertex) + lowest;
    // The kept range covers whole blocks; only when that is not good enough are the indices read.
    bool inside = firstVertex >= 0;
    for (const D3DVERTEXELEMENT9& e : declaration->Elements()) {
      const SVertexState::SStream& stream = state.streams[e.Stream];
      if (stream.buffer && uint64_t(stream.offset) + uint64_t(lastVertex) * stream.stride + e.Offset +
                                   AttribFormat(e.Type).bytes > stream.buffer->Store().Length())
        inside = false;
    }
    if (!inside) {
      indices->IndexRange(draw.startIndex, draw.count, true, &lowest, &highest);
      lastVertex = int64_t(draw.baseVertex) + highest;
      firstVertex = int64_t(draw.baseVertex) + lowest;
      if (firstVertex < 0) return D3DERR_INVALIDCALL;
    }
  } else {
    lastVertex = int64_t(draw.startVertex) + draw.count - 1;
  }
  for (const D3DVERTEXELEMENT9& e : declaration->Elements()) {
    const SVertexState::SStream& stream = state.streams[e.Stream];
    if (!stream.buffer) return D3DERR_INVALIDCALL;
    const uint64_t end =
        uint64_t(stream.offset) + uint64_t(lastVertex) * stream.stride + e.Offset + AttribFormat(e.Type).bytes;
    if (end > stream.buffer->Store().Length()) return D3DERR_INVALIDCALL;
  }
  // The fixed-function stand-in needs a position.
  if (!ShaderState().vertexShader && !declaration->HasTransformedPosition() &&
      !declaration->Find(D3DDECLUSAGE_POSITION, 0))
    return D3DERR_INVALIDCALL;

  // A lost device drops its draws, as Direct3D's does.
  if (IsLost()) return D3D_OK;
  if (!MakeCurrent() || !BeginTarget()) return D3DERR_INVALIDCALL;
  SProgram* program = PrepareProgram(*declaration);
  if (!program) return D3DERR_INVALIDCALL;
  ApplyVertexArray(GL(), declaration->ArrayFor(*program->layout), state, draw.indexed);
  for (uint8_t stage : program->samplerStages) ApplyTextureStage(stage);
  ApplyRenderStates();

  if (draw.indexed) {
    const CIndexBuffer* indices = state.indices;
    glDrawElementsBaseVertex(draw.mode, GLsizei(draw.count),
                             indices->Format() == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(draw.startIndex) * indices->IndexSize()),
                             draw.baseVertex);
  } else {
    glDrawArrays(draw.mode, GLint(draw.startVertex), GLsizei(draw.count));
  }
  return D3D_OK;
}

HRESULT CDevice::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) {
  if (!m_bInScene) return D3DERR_INVALIDCALL;
  SDraw draw;
  if (!DescribePrimitives(primitiveType, primitiveCount, CapsOf(m_Type).MaxPrimitiveCount, &draw))
    return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  draw.startVertex = startVertex;
  return RunDraw(draw);
}

HRESULT CDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT /*minVertexIndex*/,
                                      UINT /*numVertices*/, UINT startIndex, UINT primitiveCount) {
  // The vertex range is only a hint; the indices themselves are checked against the buffers.
  if (!m_bInScene) return D3DERR_INVALIDCALL;
  SDraw draw;
  if (!DescribePrimitives(primitiveType, primitiveCount, CapsOf(m_Type).MaxPrimitiveCount, &draw))
    return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  draw.indexed = true;
  draw.baseVertex = baseVertexIndex;
  draw.startIndex = startIndex;
  return RunDraw(draw);
}

} // namespace d3d9impl
