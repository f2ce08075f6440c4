// OpenGL contexts on SDL windows and the FBO back buffer.
#include "gl_context.h"

#include <SDL.h>

#include <cstring>

#include "d3d9sim.h"
#include "win32sim.h"

namespace d3d9gl {

namespace {

// The context ProbeGL made, with its hidden window, kept for the first device: a device made on
// it skips making a context of its own (the driver's context set-up and its first zeroed memory).
struct SKeptProbe {
  CContext* context = nullptr;
  SDL_Window* window = nullptr;
};
SKeptProbe& KeptProbe() {
  static SKeptProbe kept;
  return kept;
}

unsigned gContextsMade = 0;

void DrainErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

CContext::SWindowFormat QueryWindowFormat() {
  CContext::SWindowFormat format;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  auto size = [](GLenum attachment, GLenum what) {
    GLint type = GL_NONE, value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_NONE) glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, what, &value);
    return int(value);
  };
  format.red = size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE);
  format.green = size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE);
  format.blue = size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE);
  format.alpha = size(GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE);
  format.depth = size(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
  format.stencil = size(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
  DrainErrors();  // a single-buffered window has no GL_BACK_LEFT
  return format;
}

} // namespace

// ---- context -------------------------------------------------------------------------------

CContext* CContext::Create(SDL_Window* window) {
  if (!window) return nullptr;
  if (CContext* adopted = AdoptKeptProbe(window)) return adopted;
  struct SAttempt {
    int major, minor;
    bool needsClipControl;
  };
  // 4.1 is what macOS-class drivers top out at; it is only worth having with clip control.
  static const SAttempt kAttempts[] = {{4, 5, false}, {4, 1, true}, {3, 3, false}};
  for (const SAttempt& attempt : kAttempts) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, attempt.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, attempt.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) continue;
    const int version = epoxy_gl_version();
    const bool clipControl = version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    if (version < 33 || (attempt.needsClipControl && !clipControl)) {
      SDL_GL_DeleteContext(context);
      continue;
    }
    ++gContextsMade;
    CContext* result = new CContext;
    result->m_pWindow = window;
    result->m_pContext = context;
    result->m_bClipControl = clipControl;
    result->m_iVersion = version;
    if (clipControl) glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // GL dithers by default; Direct3D starts with D3DRS_DITHERENABLE off.
    glDisable(GL_DITHER);
    // Flat shading takes the colour of a triangle's first vertex in Direct3D.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    result->m_WindowFormat = QueryWindowFormat();
    return result;
  }
  return nullptr;
}

CContext* CContext::AdoptKeptProbe(SDL_Window* window) {
  SKeptProbe& kept = KeptProbe();
  CContext* context = kept.context;
  SDL_Window* probeWindow = kept.window;
  kept = SKeptProbe();
  if (!context) return nullptr;
  // A window of another framebuffer format may refuse the context (SDL reports the X error as a
  // failure); a context of its own is made for it then.
  if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context->m_pContext)) != 0) {
    delete context;
    SDL_DestroyWindow(probeWindow);
    return nullptr;
  }
  context->m_pWindow = window;
  SDL_DestroyWindow(probeWindow);
  // As a new context would have them: viewport and scissor box over the whole window.
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glScissor(0, 0, width, height);
  context->m_WindowFormat = QueryWindowFormat();
  return context;
}

CContext::~CContext() {
  if (!m_pContext) return;
  if (MakeCurrent()) {
    for (void* fence : m_FrameFences) {
      if (fence) glDeleteSync(static_cast<GLsync>(fence));
    }
  }
  m_FrameFences.clear();
  // The GL objects go with the context; nothing has to be current for that.
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_pContext));
}

bool CContext::MakeCurrent() {
  if (!m_pWindow || !m_pContext) return false;
  if (SDL_GL_GetCurrentContext() == m_pContext && SDL_GL_GetCurrentWindow() == m_pWindow) return true;
  return SDL_GL_MakeCurrent(m_pWindow, static_cast<SDL_GLContext>(m_pContext)) == 0;
}

void CContext::SetSwapInterval(int interval) {
  // Some drivers cannot change it (the offscreen one among them); presenting works regardless.
  SDL_GL_SetSwapInterval(interval);
}

void CContext::GetDrawableSize(int* width, int* height) const {
  *width = *height = 0;
  if (m_pWindow) SDL_GL_GetDrawableSize(m_pWindow, width, height);
}

void CContext::Swap() {
  if (!m_pWindow) return;
  SDL_GL_SwapWindow(m_pWindow);
  // A swap need not hand the frame to the renderer (on an offscreen surface it does nothing),
  // so frames could pile up unrendered, holding their memory, until some later call waits for
  // all of them at once. At most kFramesAhead frames stay queued: the frame kFramesAhead presents
  // back must have been drawn before this one returns.
  m_FrameFences.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
  glFlush();
  while (m_FrameFences.size() > kFramesAhead) {
    GLsync fence = static_cast<GLsync>(m_FrameFences.front());
    m_FrameFences.pop_front();
    if (fence) {
      glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, kFrameWaitNanoseconds);
      glDeleteSync(fence);
    }
  }
}

// ---- formats -------------------------------------------------------------------------------

GLenum ColourStorage(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
      return GL_RGBA8;
    // The 16-bit formats keep 16-bit storage so that their precision is what the game sees.
    case D3DFMT_R5G6B5:
      return GL_RGB565;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return GL_RGB5_A1;
    default:
      return 0;
  }
}

GLenum DepthStorage(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D16: return GL_DEPTH_COMPONENT16;
    case D3DFMT_D24X8: return GL_DEPTH_COMPONENT24;
    case D3DFMT_D24S8: return GL_DEPTH24_STENCIL8;
    case D3DFMT_D32: return GL_DEPTH_COMPONENT32;
    default: return 0;
  }
}

// ---- back buffer ---------------------------------------------------------------------------

bool CBackBuffer::Create(int width, int height, D3DFORMAT colour, D3DFORMAT depth) {
  Destroy();
  const GLenum colourStorage = ColourStorage(colour);
  const GLenum depthStorage = depth == D3DFMT_UNKNOWN ? 0 : DepthStorage(depth);
  if (width <= 0 || height <= 0 || colourStorage == 0 || (depth != D3DFMT_UNKNOWN && depthStorage == 0))
    return false;

  DrainErrors();
  glGenFramebuffers(1, &m_iFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, m_iFramebuffer);
  glGenRenderbuffers(1, &m_iColour);
  glBindRenderbuffer(GL_RENDERBUFFER, m_iColour);
  glRenderbufferStorage(GL_RENDERBUFFER, colourStorage, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_iColour);
  if (depthStorage) {
    glGenRenderbuffers(1, &m_iDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_iDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, depthStorage, width, height);
    const GLenum attachment = depthStorage == GL_DEPTH24_STENCIL8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, m_iDepth);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  const bool ok = glGetError() == GL_NO_ERROR &&
                  glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (!ok) {
    Destroy();
    return false;
  }
  m_iWidth = width;
  m_iHeight = height;
  return true;
}

void CBackBuffer::Destroy() {
  if (m_iFramebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &m_iFramebuffer);
  }
  if (m_iColour) glDeleteRenderbuffers(1, &m_iColour);
  if (m_iDepth) glDeleteRenderbuffers(1, &m_iDepth);
  m_iFramebuffer = m_iColour = m_iDepth = 0;
  m_iWidth = m_iHeight = 0;
}

void CBackBuffer::BlitToWindow(int drawableWidth, int drawableHeight) {
  if (!m_iFramebuffer || drawableWidth <= 0 || drawableHeight <= 0) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_iFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  const bool sameSize = drawableWidth == m_iWidth && drawableHeight == m_iHeight;
  // Destination rows swapped: the top-down picture becomes bottom-up.
  glBlitFramebuffer(0, 0, m_iWidth, m_iHeight, 0, drawableHeight, drawableWidth, 0, GL_COLOR_BUFFER_BIT,
                    sameSize ? GL_NEAREST : GL_LINEAR);
}

void CBackBuffer::ReadRGBA(bool opaque, std::vector<uint8_t>* rgba) {
  rgba->assign(size_t(m_iWidth) * size_t(m_iHeight) * 4, 0);
  if (!m_iFramebuffer) return;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);  // no pixel pack buffer is ever bound otherwise
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_iFramebuffer);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // Top-down storage: GL's first row is already the top of the picture.
  glReadPixels(0, 0, m_iWidth, m_iHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
  if (opaque)
    for (size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;
}

void CBackBuffer::ReadWindowRGBA(int width, int height, std::vector<uint8_t>* rgba) {
  rgba->assign(size_t(width) * size_t(height) * 4, 0);
  if (width <= 0 || height <= 0) return;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
  // GL's first row is the bottom of the picture.
  const size_t row = size_t(width) * 4;
  std::vector<uint8_t> swap(row);
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* top = rgba->data() + size_t(y) * row;
    uint8_t* bottom = rgba->data() + size_t(height - 1 - y) * row;
    std::memcpy(swap.data(), top, row);
    std::memcpy(top, bottom, row);
    std::memcpy(bottom, swap.data(), row);
  }
  for (size_t i = 3; i < rgba->size(); i += 4) (*rgba)[i] = 255;  // the window shows no alpha
}

// ---- probe ---------------------------------------------------------------------------------

bool ProbeGL(SGLInfo* info) {
  // The framebuffer of the engine's windows, so that the device's window can take the context.
  win32sim::RequestWindowFramebuffer();
  SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) return false;
  CContext* context = CContext::Create(window);
  bool ok = false;
  if (context) {
    auto text = [](GLenum name) {
      const GLubyte* s = glGetString(name);
      return std::string(s ? reinterpret_cast<const char*>(s) : "");
    };
    info->renderer = text(GL_RENDERER);
    info->vendor = text(GL_VENDOR);
    info->version = text(GL_VERSION);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    info->maxTextureSize = maxSize;
    for (D3DFORMAT depth : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32}) {
      CBackBuffer probe;
      if (probe.Create(1, 1, D3DFMT_X8R8G8B8, depth)) info->depthFormats.push_back(depth);
      probe.Destroy();
    }
    ok = !info->renderer.empty();
  }
  SKeptProbe& kept = KeptProbe();
  if (ok && !kept.context) {
    SDL_GL_MakeCurrent(window, nullptr);
    kept.context = context;
    kept.window = window;
    return true;
  }
  delete context;
  SDL_DestroyWindow(window);
  return ok;
}

} // namespace d3d9gl

unsigned d3d9sim::GLContextsMade() {
  return d3d9gl::gContextsMade;
}
