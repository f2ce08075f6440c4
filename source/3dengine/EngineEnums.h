/// \file EngineEnums.h
/// The enumerations of the engine interface. Operations take and return them as plain integers;
/// the values are binding.
#pragma once

namespace vel {

/// Which back end New3DEngine makes.
enum EEngineKind {
  kNoxEngine = 0,        ///< the engine's own core renderer
  kNoxLegacyEngine = 1,  ///< the core renderer with legacy rotations (see New3DEngine)
  kIrrlichtEngine = 2    ///< the same interface over the Irrlicht library
};

/// How a camera moves (I3DEngine::CreateCamera).
enum ECameraKind {
  kStillCamera = 0,   ///< moves only when the program moves it
  kFlyingCamera = 1,  ///< steered inside DrawScene by the held arrow keys and the cursor's motion
  kOrbitCamera = 2    ///< orbits a point with the mouse on the Irrlicht back end; still on the core back end
};

/// The kinds of light (ILight::GetLightKind).
enum ELightKind {
  kPointLight = 1  ///< light from one point in all directions, as far as its radius
};

/// Where a text's x lies on it (IFont::PrintText).
enum EHorizAlign {
  kAlignLeft = 0,    ///< x is the text's left edge
  kAlignCentre = 1,  ///< x is the text's centre
  kAlignRight = 2    ///< x is the text's right edge
};

/// Where a text's y lies on it (IFont::PrintText).
enum EVertAlign {
  kAlignTop = 0,     ///< y is the text's top edge
  kAlignMiddle = 1,  ///< y is the text's centre line
  kAlignBottom = 2   ///< y is the text's bottom edge
};

} // namespace vel
