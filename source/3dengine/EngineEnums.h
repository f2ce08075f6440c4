// The enumerations of the engine interface; the values are binding.
#pragma once

namespace vel {

enum EEngineKind { kNoxEngine = 0, kNoxLegacyEngine = 1, kIrrlichtEngine = 2 };

enum ECameraKind { kStillCamera = 0, kFlyingCamera = 1, kOrbitCamera = 2 };

enum ELightKind { kPointLight = 1 };

enum EHorizAlign { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };

enum EVertAlign { kAlignTop = 0, kAlignMiddle = 1, kAlignBottom = 2 };

} // namespace vel
