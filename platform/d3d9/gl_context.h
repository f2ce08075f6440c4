// OpenGL contexts and the back buffer of the Direct3D 9 stand-in.
//
// Conventions every GL-side file relies on:
// - Contexts use glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE): clip-space depth is [0, 1] as in
//   Direct3D, and clip-space +y lands on framebuffer row 0.
// - So render targets are stored top-down: row 0 of the FBO is the top of the picture. Direct3D
//   pixel coordinates (viewport, scissor, clear rectangles, lock offsets) are GL framebuffer
//   coordinates unchanged, and glReadPixels returns the top row first.
// - Only the default framebuffer is bottom-up. A device that draws straight into it switches the
//   clip origin to GL_LOWER_LEFT and turns Direct3D's rectangles over itself; Present flips when
//   it blits the FBO into it.
#pragma once

#include <epoxy/gl.h>

#include <deque>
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
  // What the window's own framebuffer has, read once when the context is made.
  struct SWindowFormat {
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
  };
  const SWindowFormat& WindowFormat() const { return m_WindowFormat; }

  void SetSwapInterval(int interval);
  void GetDrawableSize(int* width, int* height) const;
  // Presents the window's frame, then waits, if need be, until no more than kFramesAhead frames
  // are queued behind the renderer. One: the renderer draws a frame while the program makes the
  // next, and a wait never finds two frames to draw at once (which showed as frames of twice the
  // usual time).
  void Swap();
  static constexpr size_t kFramesAhead = 1;
  size_t FramesQueued() const { return m_FrameFences.size(); }

private:
  CContext() = default;
  // The probe's kept context moved onto the window, or null when there is none or it does not fit.
  static CContext* AdoptKeptProbe(SDL_Window* window);
  SDL_Window* m_pWindow = nullptr;
  void* m_pContext = nullptr;  // SDL_GLContext
  bool m_bClipControl = false;
  int m_iVersion = 0;
  SWindowFormat m_WindowFormat;
  // One fence per presented frame still possibly queued, oldest first (GLsync).
  std::deque<void*> m_FrameFences;
  // A frame that is not drawn within this time is not waited for any longer.
  static constexpr GLuint64 kFrameWaitNanoseconds = 5000000000ull;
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
  // Leaves the read and draw framebuffers bound apart; the scissor test must be off.
  void BlitToWindow(int drawableWidth, int drawableHeight);
  // RGBA bytes, top row first; `opaque` forces alpha to 255 for formats without real alpha.
  void ReadRGBA(bool opaque, std::vector<uint8_t>* rgba);
  // The same from the window's framebuffer (its back buffer, before the swap), which is bottom-up.
  static void ReadWindowRGBA(int width, int height, std::vector<uint8_t>* rgba);

private:
  GLuint m_iFramebuffer = 0;
  GLuint m_iColour = 0;
  GLuint m_iDepth = 0;
  int m_iWidth = 0;
  int m_iHeight = 0;
};

// What the adapter description needs from GL, read through a hidden 1x1 window. The context it
// was read with is kept for the next context made (CContext::Create), which takes it over.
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
