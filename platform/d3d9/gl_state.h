// The GL state of one device's context as last set, so that a call is made only when a value
// changes (compare, then call). Everything on the context that a device, its resources or D3DX's
// 2D drawing binds or switches goes through here; nothing is read back with glGet and nothing is
// restored after a draw. With caching off (VELA_GL_STATE_CACHE=0 when the device is made) every
// call goes to GL, so a caching fault can be ruled out in one run.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace d3d9gl {

class CGLState {
public:
  static constexpr GLuint kUnits = 16;
  static constexpr GLuint kAttributes = 16;

  explicit CGLState(bool caching) : m_bCaching(caching) { Forget(); }
  bool Caching() const { return m_bCaching; }
  // Everything unknown: the next call of each kind goes to GL (a new context, or GL state changed
  // behind the cache's back).
  void Forget();

  void Enable(GLenum capability, bool on);
  void BindFramebuffer(GLuint framebuffer);
  void ClipOrigin(GLenum origin);  // GL_UPPER_LEFT or GL_LOWER_LEFT; needs clip control
  void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
  void DepthRange(float nearZ, float farZ);
  void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
  void ColourMask(bool red, bool green, bool blue, bool alpha);
  void DepthMask(bool write);
  void DepthFunc(GLenum func);
  void BlendFunc(GLenum source, GLenum destination);
  void BlendEquation(GLenum equation);
  void CullFace(GLenum face);
  void FrontFace(GLenum winding);
  void PolygonMode(GLenum mode);
  void StencilFunc(GLenum func, GLint reference, GLuint mask);
  void StencilOp(GLenum fail, GLenum depthFail, GLenum pass);
  void StencilMask(GLuint mask);
  void ClearColour(float red, float green, float blue, float alpha);
  void ClearDepth(float depth);
  void ClearStencil(GLint stencil);

  void UseProgram(GLuint program);
  void BindVertexArray(GLuint vertexArray);
  void BindArrayBuffer(GLuint buffer);
  // The element array binding belongs to the vertex array bound: callers track it per array.
  void BindTexture(GLuint unit, GLuint texture);
  void BindSampler(GLuint unit, GLuint sampler);
  // The value an attribute reads while no array feeds it.
  void VertexAttrib(GLuint location, const float value[4]);

  // After glDelete* of an object the cache may hold: GL unbinds it, and its name may come back.
  void ForgetTexture(GLuint texture);
  void ForgetProgram(GLuint program);
  void ForgetVertexArray(GLuint vertexArray);
  void ForgetBuffer(GLuint buffer);
  void ForgetFramebuffer(GLuint framebuffer);

private:
  // True when `value` differs from `cached` (always with caching off); `cached` takes it.
  template <class T>
  bool Changed(T& cached, const T& value) {
    if (m_bCaching && std::memcmp(&cached, &value, sizeof(T)) == 0) return false;
    cached = value;
    return true;
  }
  void ActiveUnit(GLuint unit);

  bool m_bCaching;
  // Capabilities by slot: depth, stencil, blend, cull, scissor, dither.
  std::array<GLint, 6> m_Enabled;
  GLint m_iFramebuffer;
  GLint m_iClipOrigin;
  std::array<GLint, 4> m_Viewport;
  std::array<float, 2> m_DepthRange;
  std::array<GLint, 4> m_Scissor;
  std::array<GLint, 4> m_ColourMask;
  GLint m_iDepthMask;
  GLint m_iDepthFunc;
  std::array<GLint, 2> m_BlendFunc;
  GLint m_iBlendEquation;
  GLint m_iCullFace;
  GLint m_iFrontFace;
  GLint m_iPolygonMode;
  std::array<GLint, 3> m_StencilFunc;
  std::array<GLint, 3> m_StencilOp;
  GLint m_iStencilMask;
  std::array<float, 4> m_ClearColour;
  float m_fClearDepth;
  GLint m_iClearStencil;
  GLint m_iProgram;
  GLint m_iVertexArray;
  GLint m_iArrayBuffer;
  GLint m_iActiveUnit;
  std::array<GLint, kUnits> m_Textures;
  std::array<GLint, kUnits> m_Samplers;
  std::array<std::array<float, 4>, kAttributes> m_Attributes;
};

} // namespace d3d9gl
