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

} // namespace

bool CQuadRenderer::Create(d3d9impl::CDevice* device) {
  if (m_iProgram) return true;
  if (m_bFailed) return false;
  const GLuint program = device->HelperProgram(kVertexShader, kFragmentShader);
  if (!program) {
    m_bFailed = true;
    return false;
  }
  m_iProgram = program;
  m_iViewportLocation = glGetUniformLocation(program, "uViewport");
  m_iYSignLocation = glGetUniformLocation(program, "uYSign");

  // Through the device's state cache, which then knows what is bound.
  d3d9gl::CGLState& gl = device->GL();
  gl.UseProgram(program);
  glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
  glGenVertexArrays(1, &m_iVertexArray);
  glGenBuffers(1, &m_iBuffer);
  gl.BindVertexArray(m_iVertexArray);
  gl.BindArrayBuffer(m_iBuffer);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SVertex), reinterpret_cast<void*>(offsetof(SVertex, x)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SVertex), reinterpret_cast<void*>(offsetof(SVertex, u)));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(SVertex), reinterpret_cast<void*>(offsetof(SVertex, r)));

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
  if (!device || !device->MakeCurrent() || !device->BeginTarget() || !Create(device)) return false;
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

  // Every state the quads depend on is set through the device's state cache, so nothing needs
  // putting back: the device's next draw sets what it needs and the cache knows what changed.
  d3d9gl::CGLState& gl = device->GL();
  const D3DVIEWPORT9& viewport = device->Viewport();
  device->ApplyViewport(viewport);
  gl.UseProgram(m_iProgram);
  glUniform4f(m_iViewportLocation, float(viewport.X), float(viewport.Y), float(viewport.Width), float(viewport.Height));
  // Without clip control the top-down FBO needs clip-space y turned over.
  glUniform1f(m_iYSignLocation, device->Context()->HasClipControl() || device->DrawsIntoWindow() ? 1.0f : -1.0f);
  gl.BindVertexArray(m_iVertexArray);
  gl.BindArrayBuffer(m_iBuffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(SVertex)), vertices.data(), GL_STREAM_DRAW);
  gl.BindSampler(0, m_iSampler);
  gl.PolygonMode(GL_FILL);
  gl.Enable(GL_DEPTH_TEST, false);
  gl.DepthMask(false);
  gl.Enable(GL_CULL_FACE, false);
  gl.Enable(GL_STENCIL_TEST, false);
  gl.Enable(GL_SCISSOR_TEST, false);
  gl.ColourMask(true, true, true, true);
  gl.Enable(GL_BLEND, blend);
  if (blend) {
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  for (const SQuadRun& run : runs) {
    if (run.count == 0) continue;
    gl.BindTexture(0, run.texture);
    glDrawArrays(GL_TRIANGLES, GLint(run.first * 6), GLsizei(run.count * 6));
  }
  return true;
}

void CQuadRenderer::Prepare(d3d9impl::CDevice* device, GLuint texture, bool blend) {
  // Every corner on one point, transparent: nothing to draw, whatever the target. Drawing nothing
  // does not begin a frame.
  const bool chosen = device && device->TargetChosen();
  Draw(device, {SQuad{}}, {{texture, 0, 1}}, blend);
  if (device && !chosen) device->UnchooseTarget();
}

void CQuadRenderer::Destroy(d3d9impl::CDevice* device) {
  // The program is the device's, shared by its helpers.
  if (m_iProgram && device && device->MakeCurrent()) {
    d3d9gl::CGLState& gl = device->GL();
    gl.ForgetVertexArray(m_iVertexArray);
    gl.ForgetBuffer(m_iBuffer);
    // Sampler bindings are by name too: unbind before the name can come back.
    gl.BindSampler(0, 0);
    glDeleteVertexArrays(1, &m_iVertexArray);
    glDeleteBuffers(1, &m_iBuffer);
    glDeleteSamplers(1, &m_iSampler);
  }
  m_iProgram = m_iVertexArray = m_iBuffer = m_iSampler = 0;
}

} // namespace d3dximpl
