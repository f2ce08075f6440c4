// OpenGL contexts and the back buffer of the Direct3D 9 stand-in.
//
// Conventions every GL-side file relies on:
// - Contexts use glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE): clip-space depth is [0, 1] as in
//   Direct3D, and clip-space +y lands on framebuffer row 0.
// - So render targets are stored top-down: row 0 of the FBO is the top of the picture. Direct3D
//   pixel coordinates (viewport, scissor, clear rectangles, lock offsets) are GL framebuffer
//   coordinates unchanged, and glReadPixels returns the top row first.
// - Only the default framebuffer is bottom-up; Present flips when it blits into it.
#pragma once

#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "d3d9.h"

struct SDL_Window;

namespace d3d9gl {

class CContext {
public:
  // A core context on the window: 4.5, else 4.1 with GL_ARB_clip_control, else 3.3. Null when
  // none comes up. The new context is left current with the conventions above set up.
  static CContext* Create(SDL_Window* window);
  ~CContext();
  CContext(const CContext&) = delete;
  CContext& operator=(const CContext&) = delete;

  bool MakeCurrent();
  // Call when the window has been destroyed under the context: it is then only deleted.
  void ForgetWindow() { m_pWindow = nullptr; }
  SDL_Window* Window() const { return m_pWindow; }
  // False only on a 3.3 context without clip control: vertex code must then flip y and map
  // depth from [0, 1] to [-1, 1] itself.
  bool HasClipControl() const { return m_bClipControl; }
  int Version() const { return m_iVersion; }  // e.g. 45

  void SetSwapInterval(int interval);
  void GetDrawableSize(int* width, int* height) const;
  void Swap();

private:
  CContext() = default;
  SDL_Window* m_pWindow = nullptr;
  void* m_pContext = nullptr;  // SDL_GLContext
  bool m_bClipControl = false;
  int m_iVersion = 0;
};

// GL storage of a Direct3D colour or depth format; 0 when it has none.
GLenum ColourStorage(D3DFORMAT format);
GLenum DepthStorage(D3DFORMAT format);

// The device's back buffer: one FBO with a colour and an optional depth(-stencil) renderbuffer,
// stored top-down. All calls need the owning context current.
class CBackBuffer {
public:
  // False when the formats have no GL storage or GL cannot allocate it.
  bool Create(int width, int height, D3DFORMAT colour, D3DFORMAT depth);
  void Destroy();
  bool Valid() const { return m_iFramebuffer != 0; }
  GLuint Framebuffer() const { return m_iFramebuffer; }
  int Width() const { return m_iWidth; }
  int Height() const { return m_iHeight; }

  // Copies the picture into the window's default framebuffer, flipped and scaled to its size.
  void BlitToWindow(int drawableWidth, int drawableHeight);
  // RGBA bytes, top row first; `opaque` forces alpha to 255 for formats without real alpha.
  void ReadRGBA(bool opaque, std::vector<uint8_t>* rgba);

private:
  GLuint m_iFramebuffer = 0;
  GLuint m_iColour = 0;
  GLuint m_iDepth = 0;
  int m_iWidth = 0;
  int m_iHeight = 0;
};

// What the adapter description needs from GL, read through a hidden 1x1 window.
struct SGLInfo {
  std::string renderer;
  std::string vendor;
  std::string version;
  int maxTextureSize = 0;
  // The depth formats a back buffer can really have: each one made complete with a colour buffer.
  std::vector<D3DFORMAT> depthFormats;
};
bool ProbeGL(SGLInfo* info);

} // namespace d3d9gl
