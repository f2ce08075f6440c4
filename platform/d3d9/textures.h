// Textures of the Direct3D 9 stand-in: what the rest of the platform layer (draws, D3DX) needs
// beyond the public interface.
#pragma once

#include <epoxy/gl.h>

#include "d3d9.h"

namespace d3d9impl {

// A lock flag only the platform's own code passes: D3DX loads pictures into every kind of texture,
// including those Direct3D keeps out of reach of LockRect (render targets, static default-pool
// textures).
constexpr DWORD kLockInternalWrite = 0x40000000;

// Binds a texture on the active unit for uploads (unpack alignment 4, no unpack buffer) and puts
// back the binding and unpack state that the device's drawing may rely on. Needs the context current.
class CTextureUploadScope {
public:
  explicit CTextureUploadScope(GLuint texture) {
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_iBinding);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &m_iUnpackBuffer);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &m_iAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &m_iRowLength);
    glGetIntegerv(GL_UNPACK_SKIP_PIXELS, &m_iSkipPixels);
    glGetIntegerv(GL_UNPACK_SKIP_ROWS, &m_iSkipRows);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  ~CTextureUploadScope() {
    glBindTexture(GL_TEXTURE_2D, GLuint(m_iBinding));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(m_iUnpackBuffer));
    glPixelStorei(GL_UNPACK_ALIGNMENT, m_iAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, m_iRowLength);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, m_iSkipPixels);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, m_iSkipRows);
  }
  CTextureUploadScope(const CTextureUploadScope&) = delete;
  CTextureUploadScope& operator=(const CTextureUploadScope&) = delete;

private:
  GLint m_iBinding = 0, m_iUnpackBuffer = 0, m_iAlignment = 4, m_iRowLength = 0, m_iSkipPixels = 0, m_iSkipRows = 0;
};

// GL name of a texture made by this stand-in; 0 for null or anything else.
GLuint GLTextureOf(IDirect3DBaseTexture9* texture);

// The device a texture was made on (no reference added); null for anything else.
IDirect3DDevice9* DeviceOf(IDirect3DBaseTexture9* texture);

} // namespace d3d9impl
