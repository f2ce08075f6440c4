#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <stb_image_write.h>

namespace media {

namespace {

const float kPi = 3.14159265f;

float Clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }
float Mix(float a, float b, float t) { return a + (b - a) * t; }
SRGB Mix(const SRGB& a, const SRGB& b, float t) { return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)}; }
SRGB Scale(const SRGB& c, float f) { return {c.r * f, c.g * f, c.b * f}; }
SRGB Add(const SRGB& a, const SRGB& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
float SmoothStep(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}

// Integer hash: the same lattice values on every run.
uint32_t Hash(int x, int y, uint32_t uSeed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + uSeed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}
float Random(int x, int y, uint32_t uSeed) { return (Hash(x, y, uSeed) & 0xFFFFFF) / 16777216.0f; }

int Wrap(int i, int iPeriod) {
  if (iPeriod <= 0) return i;
  const int r = i % iPeriod;
  return r < 0 ? r + iPeriod : r;
}

// Smooth value noise in [0, 1); with a period the pattern repeats, so tiles meet without seams.
float Noise(float x, float y, int iPeriod, uint32_t uSeed) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const float fx = x - ix, fy = y - iy;
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const int x0 = Wrap(ix, iPeriod), x1 = Wrap(ix + 1, iPeriod);
  const int y0 = Wrap(iy, iPeriod), y1 = Wrap(iy + 1, iPeriod);
  const float a = Random(x0, y0, uSeed), b = Random(x1, y0, uSeed);
  const float c = Random(x0, y1, uSeed), d = Random(x1, y1, uSeed);
  return Mix(Mix(a, b, sx), Mix(c, d, sx), sy);
}

float Fbm(float x, float y, int iOctaves, int iPeriod, uint32_t uSeed) {
  float fSum = 0.0f, fAmplitude = 0.5f, fTotal = 0.0f;
  for (int i = 0; i < iOctaves; ++i) {
    fSum += fAmplitude * Noise(x, y, iPeriod, uSeed + i * 101u);
    fTotal += fAmplitude;
    x *= 2.0f;
    y *= 2.0f;
    if (iPeriod > 0) iPeriod *= 2;
    fAmplitude *= 0.5f;
  }
  return fSum / fTotal;
}

// Thin bright lines where the noise crosses its middle: cracks and veins.
float Cracks(float x, float y, int iPeriod, uint32_t uSeed) {
  const float f = Fbm(x, y, 4, iPeriod, uSeed);
  return 1.0f - SmoothStep(0.0f, 0.035f, std::fabs(f - 0.5f));
}

using Painter = std::function<SRGB(float u, float v, float* pAlpha)>;

CPicture Paint(int iWidth, int iHeight, int iChannels, const Painter& paint) {
  CPicture picture(iWidth, iHeight, iChannels);
  for (int y = 0; y < iHeight; ++y) {
    for (int x = 0; x < iWidth; ++x) {
      float fAlpha = 1.0f;
      const SRGB colour = paint((x + 0.5f) / iWidth, (y + 0.5f) / iHeight, &fAlpha);
      picture.Set(x, y, colour, fAlpha);
    }
  }
  return picture;
}

// --- ground ---------------------------------------------------------------------------------------

SRGB Grass(float u, float v, float*) {
  const float fPatch = Fbm(u * 8, v * 8, 5, 8, 11);
  SRGB c = Mix(SRGB{0.13f, 0.27f, 0.08f}, SRGB{0.27f, 0.47f, 0.14f}, fPatch);
  const float fBlade = Random(static_cast<int>(u * 256), static_cast<int>(v * 256), 12);
  c = Add(c, SRGB{0.0f, (fBlade - 0.5f) * 0.10f, 0.0f});
  if (fBlade > 0.996f) c = SRGB{0.85f, 0.80f, 0.35f};  // a few small flowers
  return c;
}

// Two by two cells of the play field: raked sand, chequered, with the cell edges marked, so the
// green worm and the red caps stand out on it.
SRGB Field(float u, float v, float*) {
  const int iCell = (u < 0.5f) != (v < 0.5f) ? 1 : 0;
  const float fRake = 0.5f + 0.5f * std::sin(2 * kPi * (v * 24.0f + 0.6f * Fbm(u * 4, v * 4, 3, 4, 21)));
  const float fGrain = Random(static_cast<int>(u * 128), static_cast<int>(v * 128), 22);
  SRGB c = iCell ? SRGB{0.70f, 0.60f, 0.41f} : SRGB{0.79f, 0.69f, 0.49f};
  c = Scale(c, 0.92f + 0.08f * fRake + 0.08f * (fGrain - 0.5f));
  const float fu = std::fmod(u * 2.0f, 1.0f), fv = std::fmod(v * 2.0f, 1.0f);
  const float fEdge = std::min(std::min(fu, 1.0f - fu), std::min(fv, 1.0f - fv));
  if (fEdge < 0.025f) c = Scale(c, 0.75f);
  return c;
}

// --- sky ------------------------------------------------------------------------------------------

SRGB Space(float u, float v, int iStarSeed) {
  const float fNebula = Fbm(u * 4, v * 4, 5, 4, 31 + iStarSeed);
  SRGB c = Mix(SRGB{0.02f, 0.02f, 0.07f}, SRGB{0.09f, 0.04f, 0.18f}, v);
  c = Add(c, Scale(SRGB{0.35f, 0.10f, 0.45f}, SmoothStep(0.55f, 0.85f, fNebula) * 0.6f));
  c = Add(c, Scale(SRGB{0.05f, 0.25f, 0.35f}, SmoothStep(0.6f, 0.9f, Fbm(u * 6 + 7, v * 6, 4, 6, 41)) * 0.5f));
  const float fStar = Random(static_cast<int>(u * 512), static_cast<int>(v * 512), 51 + iStarSeed);
  if (fStar > 0.994f) c = Add(c, Scale(SRGB{0.9f, 0.9f, 1.0f}, (fStar - 0.994f) / 0.006f));
  return c;
}

// Bands of the side picture, top to bottom: open space (v 0 to 0.45), the sky above the horizon
// (to 0.85, where the ground meets it), the ground beyond the horizon below.
const float kHorizonV = 0.85f;

float Skyline(float u) {
  // Towers of varying width and height; the pattern repeats once per side.
  const int iSlots = 64;
  const int iSlot = static_cast<int>(u * iSlots) % iSlots;
  const float fHeight = 0.015f + 0.085f * Random(iSlot, 0, 61) * Random(iSlot, 1, 62);
  const float fSpire = Random(iSlot, 2, 63) > 0.8f ? 0.03f : 0.0f;
  const float fIn = std::fmod(u * iSlots, 1.0f);
  const float fSpireWidth = std::fabs(fIn - 0.5f) < 0.08f ? fSpire : 0.0f;
  return fHeight + fSpireWidth;
}

SRGB SkySide(float u, float v, float*) {
  if (v < 0.45f) return Space(u, v / 0.45f * 0.7f, 0);
  if (v >= kHorizonV) return Mix(SRGB{0.08f, 0.05f, 0.10f}, SRGB{0.03f, 0.02f, 0.04f}, (v - kHorizonV) / 0.15f);

  const float t = (v - 0.45f) / (kHorizonV - 0.45f);  // 0 high up, 1 at the horizon
  SRGB c = Mix(Space(u, 0.7f + t * 0.3f, 0), SRGB{0.95f, 0.42f, 0.50f}, t * t);
  c = Add(c, Scale(SRGB{1.0f, 0.65f, 0.25f}, SmoothStep(0.8f, 1.0f, t) * 0.5f));

  // A ringed planet low over the horizon.
  // The side is stretched about five times across on the wall, so the planet is painted narrow.
  const float du = (u - 0.3f) * 4.8f, dv = v - 0.66f;
  const float fPlanet = std::sqrt(du * du + dv * dv);
  const float fRing = std::fabs(dv * 3.2f + du * 0.6f);
  if (fPlanet < 0.05f) {
    const float fShade = 0.55f + 0.45f * (1.0f - fPlanet / 0.05f) * (0.5f - du * 5.0f);
    c = Scale(Mix(SRGB{0.45f, 0.75f, 0.85f}, SRGB{0.25f, 0.45f, 0.70f}, Fbm(u * 40, v * 12, 3, 0, 71)), fShade);
  } else if (fRing < 0.02f && fPlanet < 0.11f && fPlanet > 0.06f) {
    c = Mix(c, SRGB{0.85f, 0.80f, 0.70f}, 0.7f);
  }

  // The city on the horizon: dark towers with lit windows.
  const float fTop = kHorizonV - Skyline(u);
  if (v > fTop) {
    c = SRGB{0.05f, 0.04f, 0.09f};
    const int wx = static_cast<int>(u * 512), wy = static_cast<int>(v * 512);
    if (wx % 3 != 0 && wy % 3 != 0) {
      const float fLit = Random(wx / 3, wy / 3, 81);
      if (fLit > 0.82f) c = fLit > 0.95f ? SRGB{0.4f, 0.9f, 1.0f} : SRGB{1.0f, 0.85f, 0.45f};
    }
  }
  return c;
}

SRGB SkyTop(float u, float v, float*) { return Space(u, v, 7); }
SRGB SkyBottom(float, float, float*) { return SRGB{0.03f, 0.02f, 0.04f}; }

// --- marble, launcher, barriers ------------------------------------------------------------------------

Painter Glass(const SRGB& colour) {
  return [colour](float u, float v, float*) {
    const float fSwirl = std::sin(2 * kPi * (u * 3 + v * 2) + 4.0f * Fbm(u * 4, v * 4, 4, 4, 91));
    SRGB c = Scale(colour, 0.75f + 0.25f * fSwirl);
    c = Add(c, Scale(SRGB{1, 1, 1}, std::max(0.0f, 1.0f - std::fabs(v - 0.28f) * 12.0f) * 0.5f));
    return c;
  };
}

SRGB Metal(float u, float v, float*) {
  SRGB c = Scale(SRGB{0.55f, 0.60f, 0.68f}, 0.85f + 0.25f * Fbm(u * 2, v * 64, 3, 2, 101));
  const float fu = std::fmod(u * 4, 1.0f), fv = std::fmod(v * 4, 1.0f);
  if (fu < 0.03f || fv < 0.03f) c = Scale(c, 0.6f);
  const float du = fu - 0.12f, dv = fv - 0.12f;
  if (du * du + dv * dv < 0.0015f) c = SRGB{0.8f, 0.82f, 0.86f};
  return c;
}

// The four barriers nearest the player on each side: yellow and black warning stripes.
SRGB BarrierWarning(float u, float v, float*) {
  const float fStripe = std::fmod((u + v) * 5.0f, 1.0f);
  SRGB c = fStripe < 0.5f ? SRGB{0.95f, 0.78f, 0.08f} : SRGB{0.08f, 0.08f, 0.08f};
  c = Scale(c, 0.8f + 0.25f * Fbm(u * 8, v * 8, 4, 8, 111));
  if (u < 0.04f || u > 0.96f || v < 0.06f || v > 0.94f) c = SRGB{0.30f, 0.30f, 0.32f};
  return c;
}

// The others: ribbed blue steel with a glowing strip.
SRGB BarrierPanel(float u, float v, float*) {
  SRGB c = Scale(SRGB{0.30f, 0.40f, 0.56f}, 0.85f + 0.25f * Fbm(u * 8, v * 8, 4, 8, 121));
  if (std::fmod(v * 6, 1.0f) < 0.12f) c = Scale(c, 0.65f);
  if (std::fabs(v - 0.3f) < 0.03f) c = SRGB{0.35f, 0.95f, 1.0f};
  if (u < 0.04f || u > 0.96f || v < 0.06f || v > 0.94f) c = SRGB{0.22f, 0.25f, 0.30f};
  return c;
}

// --- worm and mushrooms -------------------------------------------------------------------------------

struct SHeat {
  SRGB base, mark, glow;
  float fGlow;  // how much of the surface the glowing cracks cover
};

// A segment's skin, mapped round its body: rings, spots and, when hit, glowing cracks.
Painter WormSkin(const SHeat& heat) {
  return [heat](float u, float v, float*) {
    SRGB c = Scale(heat.base, 0.8f + 0.35f * Fbm(u * 6, v * 6, 4, 6, 131));
    const float fRing = std::fabs(std::fmod(v * 5.0f, 1.0f) - 0.5f);
    if (fRing > 0.44f) c = Scale(c, 0.6f);
    const int sx = static_cast<int>(u * 10), sy = static_cast<int>(v * 6);
    const float cx = (sx + 0.5f) / 10, cy = (sy + 0.5f) / 6;
    if (Random(sx, sy, 141) > 0.45f && std::hypot((u - cx) * 10, (v - cy) * 6) < 0.22f) c = heat.mark;
    if (v > 0.78f) c = Mix(c, Scale(heat.base, 1.3f), 0.5f);  // lighter belly
    return Mix(c, heat.glow, Cracks(u * 3, v * 3, 3, 151) * heat.fGlow);
  };
}

// A cap seen from above: the picture is laid over the cap from the top, its rim on the circle.
Painter MushroomCap(const SHeat& heat) {
  return [heat](float u, float v, float*) {
    const float du = u - 0.5f, dv = v - 0.5f;
    const float r = std::sqrt(du * du + dv * dv) / 0.5f;  // 0 at the top, 1 at the rim
    SRGB c = Scale(heat.base, 1.05f - 0.35f * r * r);
    c = Scale(c, 0.9f + 0.2f * Fbm(u * 8, v * 8, 4, 0, 161));
    // Spots: one on top and a ring of them, each a little off its place.
    for (int i = 0; i < 8; ++i) {
      const float a = 2 * kPi * (i + 0.5f * Random(i, 0, 171)) / 7.0f, d = i == 7 ? 0.0f : 0.5f + 0.25f * Random(i, 1, 172);
      const float s = 0.045f + 0.035f * Random(i, 2, 173);
      const float sx = 0.5f + 0.5f * d * std::cos(a), sy = 0.5f + 0.5f * d * std::sin(a);
      if (std::hypot(u - sx, v - sy) < s) c = heat.mark;
    }
    if (r > 0.97f) c = Scale(c, 0.7f);
    return Mix(c, heat.glow, Cracks(u * 4, v * 4, 0, 181) * heat.fGlow);
  };
}

SRGB Stalk(float u, float v, float*) {
  return Scale(SRGB{0.92f, 0.87f, 0.74f}, 0.85f + 0.2f * Fbm(u * 24, v * 2, 3, 24, 191) - 0.15f * v);
}

// Leaves on a transparent ground; the engine cuts the transparent texels away.
SRGB Leaves(float u, float v, float* pAlpha) {
  *pAlpha = 0.0f;
  SRGB c{0.10f, 0.22f, 0.08f};
  // The bush's outline: a dome standing on the bottom edge.
  const float dx = (u - 0.5f) / 0.5f, dy = (1.0f - v) / 0.95f;
  const float fOutline = dx * dx + dy * dy * 0.9f + 0.25f * (Fbm(u * 6, v * 6, 3, 0, 201) - 0.5f);
  if (fOutline > 1.0f) return c;
  // Leaves: small rotated ellipses on a grid of cells, several per cell.
  const int iCells = 14;
  const int cx = static_cast<int>(u * iCells), cy = static_cast<int>(v * iCells);
  for (int oy = -1; oy <= 1; ++oy) {
    for (int ox = -1; ox <= 1; ++ox) {
      for (int k = 0; k < 2; ++k) {
        const int gx = cx + ox, gy = cy + oy;
        const float lx = (gx + Random(gx, gy, 211 + k)) / iCells, ly = (gy + Random(gx, gy, 221 + k)) / iCells;
        const float a = kPi * Random(gx, gy, 231 + k);
        const float px = (u - lx) * std::cos(a) + (v - ly) * std::sin(a);
        const float py = -(u - lx) * std::sin(a) + (v - ly) * std::cos(a);
        const float fLeaf = (px * px) / (0.045f * 0.045f) + (py * py) / (0.022f * 0.022f);
        if (fLeaf < 1.0f) {
          *pAlpha = 1.0f;
          const float fShade = Random(gx, gy, 241 + k);
          c = Mix(SRGB{0.12f, 0.36f, 0.10f}, SRGB{0.36f, 0.62f, 0.18f}, fShade * (1.0f - 0.4f * v));
          c = Scale(c, 1.0f - 0.3f * fLeaf);
        }
      }
    }
  }
  return c;
}

} // namespace

CPicture::CPicture(int iWidth, int iHeight, int iChannels)
    : m_iWidth(iWidth), m_iHeight(iHeight), m_iChannels(iChannels),
      m_Pixels(static_cast<size_t>(iWidth) * iHeight * iChannels, 0) {}

void CPicture::Set(int x, int y, const SRGB& colour, float fAlpha) {
  uint8_t* p = &m_Pixels[(static_cast<size_t>(y) * m_iWidth + x) * m_iChannels];
  p[0] = static_cast<uint8_t>(std::lround(Clamp01(colour.r) * 255.0f));
  p[1] = static_cast<uint8_t>(std::lround(Clamp01(colour.g) * 255.0f));
  p[2] = static_cast<uint8_t>(std::lround(Clamp01(colour.b) * 255.0f));
  if (m_iChannels == 4) p[3] = static_cast<uint8_t>(std::lround(Clamp01(fAlpha) * 255.0f));
}

bool CPicture::Save(const std::string& sPath) const {
  const std::string sExtension = sPath.substr(sPath.find_last_of('.') + 1);
  if (sExtension == "jpg") return stbi_write_jpg(sPath.c_str(), m_iWidth, m_iHeight, m_iChannels, m_Pixels.data(), 92) != 0;
  if (sExtension == "png") {
    return stbi_write_png(sPath.c_str(), m_iWidth, m_iHeight, m_iChannels, m_Pixels.data(), m_iWidth * m_iChannels) != 0;
  }
  if (sExtension == "bmp") return stbi_write_bmp(sPath.c_str(), m_iWidth, m_iHeight, m_iChannels, m_Pixels.data()) != 0;
  return false;
}

std::vector<SNamedPicture> MakePictures() {
  // Hit stages: the natural colours, then glowing orange, then white-hot; purple when lost.
  const SHeat kWorm{{0.30f, 0.66f, 0.18f}, {0.85f, 0.80f, 0.25f}, {0, 0, 0}, 0.0f};
  const SHeat kWormHot{{0.95f, 0.40f, 0.08f}, {0.45f, 0.10f, 0.04f}, {1.0f, 0.85f, 0.20f}, 0.9f};
  const SHeat kWormVeryHot{{1.0f, 0.92f, 0.60f}, {1.0f, 0.55f, 0.15f}, {1.0f, 1.0f, 0.95f}, 1.0f};
  const SHeat kCap{{0.58f, 0.24f, 0.10f}, {0.95f, 0.90f, 0.76f}, {0, 0, 0}, 0.0f};
  const SHeat kCapHot{{1.0f, 0.48f, 0.05f}, {0.55f, 0.15f, 0.04f}, {1.0f, 0.90f, 0.25f}, 0.9f};
  const SHeat kCapVeryHot{{1.0f, 0.95f, 0.62f}, {1.0f, 0.55f, 0.12f}, {1.0f, 1.0f, 1.0f}, 1.0f};
  const SHeat kCapPurple{{0.50f, 0.12f, 0.72f}, {0.88f, 0.75f, 1.0f}, {0, 0, 0}, 0.0f};
  const SHeat kCapPurpleHot{{0.88f, 0.22f, 0.72f}, {0.40f, 0.06f, 0.45f}, {1.0f, 0.60f, 0.30f}, 0.9f};

  std::vector<SNamedPicture> pictures;
  auto add = [&](const char* szFile, int w, int h, int channels, const Painter& paint) {
    pictures.push_back(SNamedPicture{szFile, Paint(w, h, channels, paint)});
  };
  add("grass.jpg", 256, 256, 3, Grass);
  add("field.jpg", 128, 128, 3, Field);
  add("skybox_side.jpg", 512, 512, 3, SkySide);
  add("skybox_top.jpg", 256, 256, 3, SkyTop);
  add("skybox_bottom.jpg", 32, 32, 3, SkyBottom);
  add("glass_blue.jpg", 128, 128, 3, Glass({0.25f, 0.55f, 0.95f}));
  add("glass_green.jpg", 128, 128, 3, Glass({0.15f, 0.85f, 0.30f}));
  add("glass_red.jpg", 128, 128, 3, Glass({0.95f, 0.15f, 0.12f}));
  add("launcher_metal.jpg", 128, 128, 3, Metal);
  add("barrier1.bmp", 128, 128, 3, BarrierWarning);
  add("barrier1a.bmp", 128, 128, 3, BarrierPanel);
  add("wormskin.jpg", 128, 128, 3, WormSkin(kWorm));
  add("wormskin_hot.jpg", 128, 128, 3, WormSkin(kWormHot));
  add("wormskin_very_hot.jpg", 128, 128, 3, WormSkin(kWormVeryHot));
  add("mushroom.png", 128, 128, 3, MushroomCap(kCap));
  add("mushroom_hot.png", 128, 128, 3, MushroomCap(kCapHot));
  add("mushroom_very_hot.png", 128, 128, 3, MushroomCap(kCapVeryHot));
  add("purple_mushroom.png", 128, 128, 3, MushroomCap(kCapPurple));
  add("purple_mushroom_hot.png", 128, 128, 3, MushroomCap(kCapPurpleHot));
  add("mushroom_stalk.png", 64, 64, 3, Stalk);
  add("bush_noxcutout.png", 256, 256, 4, Leaves);
  return pictures;
}

} // namespace media
