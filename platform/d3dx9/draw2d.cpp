// The quad program shared by sprites and fonts.
#include "draw2d.h"

#include "device.h"

namespace d3dximpl {

namespace {

const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec4 aColour;
uniform vec4 uViewport;  // x, y, width, height in pixels
uniform float uYSign;
out vec2 vTexCoord;
out vec4 vColour;
void main() {
  // Positions are render-target pixels; the viewport only clips. Pixel edges map onto pixel
  // edges, so GL's pixel centres (at .5) sample texel centres: no half-pixel shift is needed,
  // unlike with Direct3D 9's integer centres.
  vec2 ndc = vec2((aPosition.x - uViewport.x) / uViewport.z * 2.0 - 1.0,
                  1.0 - (aPosition.y - uViewport.y) / uViewport.w * 2.0);
  gl_Position = vec4(ndc.x, ndc.y * uYSign, 0.0, 1.0);
  vTexCoord = aTexCoord;
  vColour = aColour;
}
)";

const char* const kFragmentShader = R"(#version 330 core
in vec2 vTexCoord;
in vec4 vColour;
uniform sampler2D uTexture;
out vec4 oColour;
void main() {
  oColour = texture(uTexture, vTexCoord) * vColour;
}
)";

struct SVertex {
  float x, y, u, v, r, g, b, a;
};

GLuint Compile(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Everything Draw changes, read before and written back after.
class CStateScope {
public:
  CStateScope() {
    glGetIntegerv(GL_CURRENT_PROGRAM, &m_iProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_iVertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_iArrayBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &m_iActiveTexture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_iTexture);
    glGetIntegerv(GL_SAMPLER_BINDING, &m_iSampler);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_iFramebuffer);
    glGetIntegerv(GL_VIEWPORT, m_Viewport);
    glGetIntegerv(GL_POLYGON_MODE, m_PolygonMode);
    glGetIntegerv(GL_BLEND_SRC_RGB, &m_iBlendSrcRGB);
    glGetIntegerv(GL_BLEND_DST_RGB, &m_iBlendDstRGB);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &m_iBlendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &m_iBlendDstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &m_iBlendEquationRGB);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &m_iBlendEquationAlpha);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &m_bDepthMask);
    m_bBlend = glIsEnabled(GL_BLEND);
    m_bDepthTest = glIsEnabled(GL_DEPTH_TEST);
    m_bCullFace = glIsEnabled(GL_CULL_FACE);
    m_bStencilTest = glIsEnabled(GL_STENCIL_TEST);
  }
  ~CStateScope() {
    glUseProgram(GLuint(m_iProgram));
    glBindVertexArray(GLuint(m_iVertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_iArrayBuffer));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLuint(m_iTexture));
    glBindSampler(0, GLuint(m_iSampler));
    glActiveTexture(GLenum(m_iActiveTexture));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_iFramebuffer));
    glViewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
    glPolygonMode(GL_FRONT_AND_BACK, GLenum(m_PolygonMode[0]));
    glBlendFuncSeparate(GLenum(m_iBlendSrcRGB), GLenum(m_iBlendDstRGB), GLenum(m_iBlendSrcAlpha),
                        GLenum(m_iBlendDstAlpha));
    glBlendEquationSeparate(GLenum(m_iBlendEquationRGB), GLenum(m_iBlendEquationAlpha));
    glDepthMask(m_bDepthMask);
    Set(GL_BLEND, m_bBlend);
    Set(GL_DEPTH_TEST, m_bDepthTest);
    Set(GL_CULL_FACE, m_bCullFace);
    Set(GL_STENCIL_TEST, m_bStencilTest);
  }
  CStateScope(const CStateScope&) = delete;
  CStateScope& operator=(const CStateScope&) = delete;

private:
  static void Set(GLenum capability, GLboolean on) {
    if (on) glEnable(capability);
    else glDisable(capability);
  }

  GLint m_iProgram = 0, m_iVertexArray = 0, m_iArrayBuffer = 0, m_iActiveTexture = GL_TEXTURE0, m_iTexture = 0,
        m_iSampler = 0, m_iFramebuffer = 0;
  GLint m_Viewport[4] = {0, 0, 0, 0};
  GLint m_PolygonMode[2] = {GL_FILL, GL_FILL};
  GLint m_iBlendSrcRGB = GL_ONE, m_iBlendDstRGB = GL_ZERO, m_iBlendSrcAlpha = GL_ONE, m_iBlendDstAlpha = GL_ZERO;
  GLint m_iBlendEquationRGB = GL_FUNC_ADD, m_iBlendEquationAlpha = GL_FUNC_ADD;
  GLboolean m_bDepthMask = GL_TRUE, m_bBlend = GL_FALSE, m_bDepthTest = GL_FALSE, m_bCullFace = GL_FALSE,
            m_bStencilTest = GL_FALSE;
};

} // namespace

bool CQuadRenderer::Create() {
  if (m_iProgram) return true;
  if (m_bFailed) return false;
  const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  GLint linked = GL_FALSE;
  GLuint program = 0;
  if (vertex && fragment) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
  }
  if (vertex) glDeleteShader(vertex);
  if (fragment) glDeleteShader(fragment);
  if (!linked) {
    if (program) glDeleteProgram(program);
    m_bFailed = true;
    return false;
  }
  m_iProgram = program;
  m_iViewportLocation = glGetUniformLocation(program, "uViewport");
  m_iYSignLocation = glGetUniformLocation(program, "uYSign");

  GLint previousProgram = 0, previousVertexArray = 0, previousBuffer = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
  glGenVertexArrays(1, &m_iVertexArray);
  glGenBuffers(1, &m_iBuffer);
  glBindVertexArray(m_iVertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, m_iBuffer);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SVertex), reinterpret_cast<void*>(offsetof(SVertex, x)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SVertex), reinterpret_cast<void*>(offsetof(SVertex, u)));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(SVertex), reinterpret_cast<void*>(offsetof(SVertex, r)));
  glUseProgram(GLuint(previousProgram));
  glBindVertexArray(GLuint(previousVertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, GLuint(previousBuffer));

  // Point sampling: sprites and glyphs are drawn at their own size.
  glGenSamplers(1, &m_iSampler);
  glSamplerParameteri(m_iSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glSamplerParameteri(m_iSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(m_iSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m_iSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return true;
}

bool CQuadRenderer::Draw(d3d9impl::CDevice* device, const std::vector<SQuad>& quads,
                         const std::vector<SQuadRun>& runs, bool blend) {
  if (!device || !device->MakeCurrent() || !device->BackBuffer().Valid() || !Create()) return false;
  if (quads.empty()) return true;

  std::vector<SVertex> vertices;
  vertices.reserve(quads.size() * 6);
  for (const SQuad& q : quads) {
    const float r = float((q.colour >> 16) & 0xFF) / 255.0f, g = float((q.colour >> 8) & 0xFF) / 255.0f,
                b = float(q.colour & 0xFF) / 255.0f, a = float((q.colour >> 24) & 0xFF) / 255.0f;
    const SVertex topLeft = {q.left, q.top, q.u0, q.v0, r, g, b, a};
    const SVertex topRight = {q.right, q.top, q.u1, q.v0, r, g, b, a};
    const SVertex bottomLeft = {q.left, q.bottom, q.u0, q.v1, r, g, b, a};
    const SVertex bottomRight = {q.right, q.bottom, q.u1, q.v1, r, g, b, a};
    vertices.insert(vertices.end(), {topLeft, topRight, bottomLeft, bottomLeft, topRight, bottomRight});
  }

  D3DVIEWPORT9 viewport;
  device->GetViewport(&viewport);
  CStateScope scope;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, device->BackBuffer().Framebuffer());
  glViewport(GLint(viewport.X), GLint(viewport.Y), GLsizei(viewport.Width), GLsizei(viewport.Height));
  glUseProgram(m_iProgram);
  glUniform4f(m_iViewportLocation, float(viewport.X), float(viewport.Y), float(viewport.Width), float(viewport.Height));
  // Without clip control the top-down back buffer needs clip-space y turned over.
  glUniform1f(m_iYSignLocation, device->Context()->HasClipControl() ? 1.0f : -1.0f);
  glBindVertexArray(m_iVertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, m_iBuffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(SVertex)), vertices.data(), GL_STREAM_DRAW);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, m_iSampler);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  if (blend) {
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  for (const SQuadRun& run : runs) {
    if (run.count == 0) continue;
    glBindTexture(GL_TEXTURE_2D, run.texture);
    glDrawArrays(GL_TRIANGLES, GLint(run.first * 6), GLsizei(run.count * 6));
  }
  return true;
}

void CQuadRenderer::Destroy(d3d9impl::CDevice* device) {
  if (m_iProgram && device && device->MakeCurrent()) {
    glDeleteProgram(m_iProgram);
    glDeleteVertexArrays(1, &m_iVertexArray);
    glDeleteBuffers(1, &m_iBuffer);
    glDeleteSamplers(1, &m_iSampler);
  }
  m_iProgram = m_iVertexArray = m_iBuffer = m_iSampler = 0;
}

} // namespace d3dximpl
