// The game's pictures, painted in code: every one from the same seeds every time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct SRGB {
  float r, g, b;
};

class CPicture {
public:
  CPicture(int iWidth, int iHeight, int iChannels);

  int Width() const { return m_iWidth; }
  int Height() const { return m_iHeight; }
  int Channels() const { return m_iChannels; }
  const std::vector<uint8_t>& Pixels() const { return m_Pixels; }

  // Colour components 0 to 1, clamped.
  void Set(int x, int y, const SRGB& colour, float fAlpha = 1.0f);

  // The format is chosen by the file name's extension: .jpg, .png or .bmp.
  bool Save(const std::string& sPath) const;

private:
  int m_iWidth, m_iHeight, m_iChannels;
  std::vector<uint8_t> m_Pixels;
};

// One picture and its file name.
struct SNamedPicture {
  std::string sFile;
  CPicture picture;
};

// Every picture the game's meshes and skins name.
std::vector<SNamedPicture> MakePictures();

} // namespace media
