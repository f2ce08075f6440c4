// Compare-then-call GL state of one context.
#include "gl_state.h"

#include <limits>

namespace d3d9gl {

namespace {

// Changed compares bytes, so a cached -1 never matches a real value and the first call after
// Forget reaches GL.
constexpr GLint kUnknown = -1;  // no GL name, enum or size is negative
// Changed compares with memcmp, not ==, so a NaN slot differs from every ordinary float and the
// next call always goes to GL. Likewise 0.0 and -0.0 differ: that costs an extra call but never
// skips one.
const float kUnknownFloat = std::numeric_limits<float>::quiet_NaN();

// The order must match the slots of m_Enabled. Capabilities not listed here get no slot and are
// never cached.
const GLenum kCapabilities[] = {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST, GL_DITHER};

// A linear search over the six entries of kCapabilities; -1 for any other capability.
int CapabilitySlot(GLenum capability) {
  for (int i = 0; i < 6; ++i)
    if (kCapabilities[i] == capability) return i;
  return -1;
}

} // namespace

// Resets every cached field. The constructor calls this too, so a field added to the class needs a
// line here or it starts with no defined value.
void CGLState::Forget() {
  m_Enabled.fill(kUnknown);
  m_iFramebuffer = kUnknown;
  m_iClipOrigin = kUnknown;
  m_Viewport.fill(kUnknown);
  m_DepthRange.fill(kUnknownFloat);
  m_Scissor.fill(kUnknown);
  m_ColourMask.fill(kUnknown);
  m_iDepthMask = kUnknown;
  m_iDepthFunc = kUnknown;
  m_BlendFunc.fill(kUnknown);
  m_iBlendEquation = kUnknown;
  m_iCullFace = kUnknown;
  m_iFrontFace = kUnknown;
  m_iPolygonMode = kUnknown;
  m_StencilFunc.fill(kUnknown);
  m_StencilOp.fill(kUnknown);
  m_iStencilMask = kUnknown;
  m_ClearColour.fill(kUnknownFloat);
  m_fClearDepth = kUnknownFloat;
  m_iClearStencil = kUnknown;
  m_iProgram = kUnknown;
  m_iVertexArray = kUnknown;
  m_iArrayBuffer = kUnknown;
  m_iActiveUnit = kUnknown;
  m_Textures.fill(kUnknown);
  m_Samplers.fill(kUnknown);
  for (auto& value : m_Attributes) value.fill(kUnknownFloat);
}

void CGLState::Enable(GLenum capability, bool on) {
  const int slot = CapabilitySlot(capability);
  // A capability without a slot always reaches GL. A cached one is skipped when unchanged: a
  // second Enable(GL_BLEND, true) makes no call.
  if (slot >= 0 && !Changed(m_Enabled[size_t(slot)], GLint(on))) return;
  if (on) glEnable(capability);
  else glDisable(capability);
}

void CGLState::BindFramebuffer(GLuint framebuffer) {
  // GL_FRAMEBUFFER sets the read and the draw binding together, so one cached value stands for
  // both. A raw glBindFramebuffer elsewhere leaves this value stale until Forget or
  // ForgetFramebuffer.
  if (Changed(m_iFramebuffer, GLint(framebuffer))) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void CGLState::ClipOrigin(GLenum origin) {
  // Depth is always GL_ZERO_TO_ONE, the contexts' convention, so only the origin is cached.
  if (Changed(m_iClipOrigin, GLint(origin))) glClipControl(origin, GL_ZERO_TO_ONE);
}

void CGLState::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  // The four values are compared as one array: a change in any of them issues the whole call.
  if (Changed(m_Viewport, {x, y, width, height})) glViewport(x, y, width, height);
}

void CGLState::DepthRange(float nearZ, float farZ) {
  if (Changed(m_DepthRange, {nearZ, farZ})) glDepthRange(nearZ, farZ);
}

void CGLState::Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (Changed(m_Scissor, {x, y, width, height})) glScissor(x, y, width, height);
}

void CGLState::ColourMask(bool red, bool green, bool blue, bool alpha) {
  // The bools are kept as 0 or 1 so that all four fit one GLint array.
  if (Changed(m_ColourMask, {GLint(red), GLint(green), GLint(blue), GLint(alpha)})) glColorMask(red, green, blue, alpha);
}

void CGLState::DepthMask(bool write) {
  if (Changed(m_iDepthMask, GLint(write))) glDepthMask(write ? GL_TRUE : GL_FALSE);
}

void CGLState::DepthFunc(GLenum func) {
  if (Changed(m_iDepthFunc, GLint(func))) glDepthFunc(func);
}

void CGLState::BlendFunc(GLenum source, GLenum destination) {
  if (Changed(m_BlendFunc, {GLint(source), GLint(destination)})) glBlendFunc(source, destination);
}

void CGLState::BlendEquation(GLenum equation) {
  if (Changed(m_iBlendEquation, GLint(equation))) glBlendEquation(equation);
}

void CGLState::CullFace(GLenum face) {
  if (Changed(m_iCullFace, GLint(face))) glCullFace(face);
}

void CGLState::FrontFace(GLenum winding) {
  if (Changed(m_iFrontFace, GLint(winding))) glFrontFace(winding);
}

void CGLState::PolygonMode(GLenum mode) {
  // One mode is used for both faces, so a single value is cached.
  if (Changed(m_iPolygonMode, GLint(mode))) glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void CGLState::StencilFunc(GLenum func, GLint reference, GLuint mask) {
  if (Changed(m_StencilFunc, {GLint(func), reference, GLint(mask)})) glStencilFunc(func, reference, mask);
}

void CGLState::StencilOp(GLenum fail, GLenum depthFail, GLenum pass) {
  if (Changed(m_StencilOp, {GLint(fail), GLint(depthFail), GLint(pass)})) glStencilOp(fail, depthFail, pass);
}

void CGLState::StencilMask(GLuint mask) {
  if (Changed(m_iStencilMask, GLint(mask))) glStencilMask(mask);
}

void CGLState::ClearColour(float red, float green, float blue, float alpha) {
  if (Changed(m_ClearColour, {red, green, blue, alpha})) glClearColor(red, green, blue, alpha);
}

void CGLState::ClearDepth(float depth) {
  if (Changed(m_fClearDepth, depth)) glClearDepth(depth);
}

void CGLState::ClearStencil(GLint stencil) {
  if (Changed(m_iClearStencil, stencil)) glClearStencil(stencil);
}

void CGLState::UseProgram(GLuint program) {
  if (Changed(m_iProgram, GLint(program))) glUseProgram(program);
}

void CGLState::BindVertexArray(GLuint vertexArray) {
  if (Changed(m_iVertexArray, GLint(vertexArray))) glBindVertexArray(vertexArray);
}

void CGLState::BindArrayBuffer(GLuint buffer) {
  if (Changed(m_iArrayBuffer, GLint(buffer))) glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void CGLState::ActiveUnit(GLuint unit) {
  // GL_TEXTURE0 + unit. This is called only from BindTexture, which has already checked the unit
  // against kUnits.
  if (Changed(m_iActiveUnit, GLint(unit))) glActiveTexture(GL_TEXTURE0 + unit);
}

void CGLState::BindTexture(GLuint unit, GLuint texture) {
  // Units past kUnits are dropped without any GL call.
  if (unit >= kUnits) return;
  // The cache is checked before the unit is switched, so an unchanged bind changes nothing. A real
  // bind leaves this unit active.
  if (!Changed(m_Textures[unit], GLint(texture))) return;
  ActiveUnit(unit);
  glBindTexture(GL_TEXTURE_2D, texture);
}

void CGLState::BindSampler(GLuint unit, GLuint sampler) {
  // Samplers bind by unit index, so the active unit is not switched.
  if (unit < kUnits && Changed(m_Samplers[unit], GLint(sampler))) glBindSampler(unit, sampler);
}

void CGLState::VertexAttrib(GLuint location, const float value[4]) {
  // Locations past kAttributes are dropped. The four floats are copied into an array so they can
  // be compared as bytes.
  if (location >= kAttributes) return;
  if (Changed(m_Attributes[location], {value[0], value[1], value[2], value[3]})) glVertexAttrib4fv(location, value);
}

// Checks all kUnits slots, because the same texture may be bound on several units.
void CGLState::ForgetTexture(GLuint texture) {
  for (GLint& bound : m_Textures)
    if (bound == GLint(texture)) bound = kUnknown;
}

void CGLState::ForgetProgram(GLuint program) {
  if (m_iProgram == GLint(program)) m_iProgram = kUnknown;
}

void CGLState::ForgetVertexArray(GLuint vertexArray) {
  if (m_iVertexArray == GLint(vertexArray)) m_iVertexArray = kUnknown;
}

void CGLState::ForgetBuffer(GLuint buffer) {
  if (m_iArrayBuffer == GLint(buffer)) m_iArrayBuffer = kUnknown;
}

void CGLState::ForgetFramebuffer(GLuint framebuffer) {
  if (m_iFramebuffer == GLint(framebuffer)) m_iFramebuffer = kUnknown;
}

} // namespace d3d9gl
