// ID3DXSprite: a batch of screen-space images drawn at End, sorted as Begin asks.
#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <numeric>
#include <vector>

#include "d3dx9.h"
#include "device.h"
#include "draw2d.h"
#include "textures.h"

namespace d3dximpl {

namespace {

class CSprite final : public ID3DXSprite {
public:
  // Takes a reference on the device so that it outlives the sprite; the destructor gives it back.
  explicit CSprite(d3d9impl::CDevice* device) : m_pDevice(device) { m_pDevice->AddRef(); }

  ULONG AddRef() override { return ++m_iRefCount; }

  // The destructor is private, so the last Release is the only way a sprite is deleted.
  ULONG Release() override {
    const ULONG left = --m_iRefCount;
    if (left == 0) delete this;
    return left;
  }

  // Only one batch may be open at a time: a second Begin before End fails. The flags are kept for
  // DrawBatch, which reads the sort and blend bits.
  HRESULT Begin(DWORD flags) override {
    if (m_bBegun) return D3DERR_INVALIDCALL;
    m_bBegun = true;
    m_iFlags = flags;
    return D3D_OK;
  }

  HRESULT SetWorldViewLH(const D3DXMATRIX* world, const D3DXMATRIX* view) override {
    // Only object-space and billboard batches would use these; screen-space ones keep them.
    m_bHasWorld = world != nullptr;
    m_bHasView = view != nullptr;
    if (world) m_World = *world;
    if (view) m_View = *view;
    return D3D_OK;
  }

  HRESULT Draw(IDirect3DTexture9* texture, const RECT* srcRect, const D3DXVECTOR3* center,
               const D3DXVECTOR3* position, D3DCOLOR color) override {
    if (!m_bBegun || !texture) return D3DERR_INVALIDCALL;
    const GLuint name = d3d9impl::GLTextureOf(texture);
    D3DSURFACE_DESC desc;
    // The texture must have a GL name and belong to this sprite's device. Its level-0 size gives
    // the default rectangle and the divisor for the texture coordinates.
    if (name == 0 || d3d9impl::DeviceOf(texture) != m_pDevice || texture->GetLevelDesc(0, &desc) != D3D_OK)
      return D3DERR_INVALIDCALL;
    // For a 256x128 texture and a rectangle {64,0,128,32}, the quad is 64 by 32 pixels, with u
    // running from 0.25 to 0.5 and v from 0 to 0.25. With no rectangle, u and v run from 0 to 1.
    const RECT source = srcRect ? *srcRect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    // The center is subtracted, so position (100,50) with center (16,16) puts the top-left corner
    // at (84,34).
    const float x = (position ? position->x : 0.0f) - (center ? center->x : 0.0f);
    const float y = (position ? position->y : 0.0f) - (center ? center->y : 0.0f);
    SQuad quad;
    quad.left = x;
    quad.top = y;
    // In 64 bits: the edges of a RECT may be a full 32-bit range apart.
    quad.right = x + float(int64_t(source.right) - source.left);
    quad.bottom = y + float(int64_t(source.bottom) - source.top);
    quad.u0 = float(source.left) / float(desc.Width);
    quad.v0 = float(source.top) / float(desc.Height);
    quad.u1 = float(source.right) / float(desc.Width);
    quad.v1 = float(source.bottom) / float(desc.Height);
    quad.colour = color;
    try {
      // The item is queued before AddRef, so a failed push leaves no extra reference behind.
      m_Items.push_back({texture, name, quad, position ? position->z : 0.0f});
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    // The batch keeps what it draws alive until it has drawn it.
    texture->AddRef();
    return D3D_OK;
  }

  // Draws and empties the batch but keeps it open for more Draw calls.
  HRESULT Flush() override {
    if (!m_bBegun) return D3DERR_INVALIDCALL;
    DrawBatch();
    return D3D_OK;
  }

  HRESULT End() override {
    if (!m_bBegun) return D3DERR_INVALIDCALL;
    DrawBatch();
    m_bBegun = false;
    return D3D_OK;
  }

  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }

  // Queues quads that have a GL name but no texture object, such as text. They are held without a
  // reference and take depth 0.
  bool Queue(GLuint texture, const std::vector<SQuad>& quads) {
    if (!m_bBegun) return false;
    try {
      for (const SQuad& quad : quads) m_Items.push_back({nullptr, texture, quad, 0.0f});
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

private:
  struct SItem {
    IDirect3DTexture9* texture;  // referenced while queued; null for text
    GLuint name;
    SQuad quad;
    float z;
  };

  // Gives back the references of any items still queued, for example when a sprite is released
  // between Begin and End.
  ~CSprite() override {
    ReleaseItems();
    m_Renderer.Destroy(m_pDevice);
    m_pDevice->Release();
  }

  void ReleaseItems() {
    for (const SItem& item : m_Items)
      if (item.texture) item.texture->Release();
    m_Items.clear();
  }

  void DrawBatch() {
    if (m_Items.empty()) return;
    std::vector<size_t> order(m_Items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Textures rank in the order they first appear, so that sorting by texture keeps the
    // caller's order among sprites of one texture and between the textures.
    std::map<GLuint, size_t> rank;
    // emplace keeps the first rank a name gets: names 7,3,7,5 rank 0,1,0,2.
    for (const SItem& item : m_Items) rank.emplace(item.name, rank.size());
    const bool byTexture = (m_iFlags & D3DXSPRITE_SORT_TEXTURE) != 0;
    const bool frontToBack = (m_iFlags & D3DXSPRITE_SORT_DEPTH_FRONTTOBACK) != 0;
    // When both depth flags are set, front-to-back wins.
    const bool backToFront = !frontToBack && (m_iFlags & D3DXSPRITE_SORT_DEPTH_BACKTOFRONT) != 0;
    // stable_sort keeps the call order among equal keys. With no sort flag, every comparison is
    // false and the caller's order stands.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      const SItem &p = m_Items[a], &q = m_Items[b];
      if (frontToBack && p.z != q.z) return p.z < q.z;
      if (backToFront && p.z != q.z) return p.z > q.z;
      return byTexture && rank.at(p.name) < rank.at(q.name);
    });

    std::vector<SQuad> quads;
    std::vector<SQuadRun> runs;
    quads.reserve(order.size());
    for (size_t index : order) {
      const SItem& item = m_Items[index];
      // A run covers consecutive quads of one name: names 7,7,3,7 give runs {7,0,2}, {3,2,1} and
      // {7,3,1}.
      if (runs.empty() || runs.back().texture != item.name) runs.push_back({item.name, quads.size(), 0});
      quads.push_back(item.quad);
      ++runs.back().count;
    }
    m_Renderer.Draw(m_pDevice, quads, runs, (m_iFlags & D3DXSPRITE_ALPHABLEND) != 0);
    // Drops the references Draw took, now that the quads have been drawn.
    ReleaseItems();
  }

  ULONG m_iRefCount = 1;
  d3d9impl::CDevice* m_pDevice;
  bool m_bBegun = false;
  DWORD m_iFlags = 0;
  bool m_bHasWorld = false, m_bHasView = false;
  D3DXMATRIX m_World = {}, m_View = {};
  std::vector<SItem> m_Items;
  CQuadRenderer m_Renderer;
};

} // namespace

// Returns false for a sprite that this file did not create, and for one that has no open batch.
bool QueueIntoSprite(ID3DXSprite* sprite, GLuint texture, const std::vector<SQuad>& quads) {
  CSprite* batch = dynamic_cast<CSprite*>(sprite);
  return batch && batch->Queue(texture, quads);
}

} // namespace d3dximpl

HRESULT WINAPI D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite) {
  if (!sprite) return D3DERR_INVALIDCALL;
  *sprite = nullptr;
  // The device must be this library's own device class; the output was set to null beforehand, so
  // every failure leaves it null.
  d3d9impl::CDevice* owner = dynamic_cast<d3d9impl::CDevice*>(device);
  if (!owner) return D3DERR_INVALIDCALL;
  try {
    *sprite = new d3dximpl::CSprite(owner);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return D3D_OK;
}
