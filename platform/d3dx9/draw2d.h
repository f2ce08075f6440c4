// Screen-space textured quads for sprites and text: one small GL program of D3DX's own, drawn
// into the device's back buffer with its GL state set through the device's state cache.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <vector>

#include "d3dx9.h"

namespace d3d9impl {
class CDevice;
}

namespace d3dximpl {

// Corners in render-target pixels (drawn only inside the viewport); texture coordinates of those corners.
struct SQuad {
  float left, top, right, bottom;
  float u0, v0, u1, v1;
  D3DCOLOR colour;  // multiplies the texel
};

// Consecutive quads drawn with one texture.
struct SQuadRun {
  GLuint texture;
  size_t first;
  size_t count;
};

// GL objects live in the device's context; Destroy must run before the device goes.
class CQuadRenderer {
public:
  // Uploads all quads once and draws the runs in order with point sampling, so that a quad of
  // a texture's own size at whole pixels shows every texel on exactly one pixel. `blend` adds
  // SRCALPHA/INVSRCALPHA blending. False when the device's context or the program is unavailable.
  bool Draw(d3d9impl::CDevice* device, const std::vector<SQuad>& quads, const std::vector<SQuadRun>& runs,
            bool blend);
  // Draws with the texture and Draw's state a quad that covers no pixel. The GL driver prepares
  // the code for a state when it is first drawn with (the software renderer compiles it, a few
  // milliseconds): done where the texture is made, it is not done in the middle of a frame.
  void Prepare(d3d9impl::CDevice* device, GLuint texture, bool blend);
  void Destroy(d3d9impl::CDevice* device);

private:
  bool Create(d3d9impl::CDevice* device);

  GLuint m_iProgram = 0;
  GLuint m_iVertexArray = 0;
  GLuint m_iBuffer = 0;
  GLuint m_iSampler = 0;
  GLint m_iViewportLocation = -1;
  GLint m_iYSignLocation = -1;
  bool m_bFailed = false;  // the program did not build; no point retrying
};

// Adds quads of a GL texture to a sprite batch between Begin and End (text drawn through a
// sprite). False when the sprite is not one of this library's or is not begun.
bool QueueIntoSprite(ID3DXSprite* sprite, GLuint texture, const std::vector<SQuad>& quads);

} // namespace d3dximpl
