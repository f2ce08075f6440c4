/// \file ISprite.h
/// Sprites: pictures drawn over the scene.
#pragma once

#include "VelaExport.h"

namespace vel {

/// A picture drawn over the scene at a place on the screen, made by I3DEngine::CreateSprite (core
/// back end only). Positions are pixels of the window's client area, from its top left corner,
/// the sprite's top left corner at them; fractions of a pixel are kept.
class VELA_API ISprite {
public:
  virtual ~ISprite() {}
  /// \return the x of the sprite's top left corner in pixels.
  virtual float GetScreenX() = 0;
  /// \return the y of the sprite's top left corner in pixels.
  virtual float GetScreenY() = 0;
  /// Moves the sprite's left edge to x.
  virtual void SetScreenX(float x) = 0;
  /// Moves the sprite's top edge to y.
  virtual void SetScreenY(float y) = 0;
  /// Sets the sprite's depth: sprites are drawn in order of depth, so one of larger z covers one
  /// of smaller z where they overlap.
  virtual void SetDepth(float z) = 0;
  /// Moves the sprite's top left corner to (x, y).
  virtual void SetScreenPosition(float x, float y) = 0;
  /// Moves the sprite right by x pixels (left when negative).
  virtual void ShiftX(float x) = 0;
  /// Moves the sprite down by y pixels (up when negative).
  virtual void ShiftY(float y) = 0;
  /// Moves the sprite by (x, y) pixels.
  virtual void Shift(float x, float y) = 0;
};

} // namespace vel
