#pragma once
// What a panorama file says about itself: the part of the sphere it covers,
// where the camera pointed, where the view starts, and a movie's stereo
// layout. Read once per open (XMP for pictures, spherical boxes for movies)
// and carried with the picture to the renderer. Standard library only.

#include <cmath>
#include <cstdint>
#include <optional>

// GPano's cropped area, as tagged (pixels of the full panorama).
struct TPanoCrop {
  int64_t FullWidth = 0, FullHeight = 0;
  int64_t Width = 0, Height = 0;
  int64_t Left = 0, Top = 0;
  bool operator==(const TPanoCrop&) const = default;
};

// A movie's projection bounds: the fractions of the full sphere cut off on
// each side (a 180-degree movie cuts a quarter off left and right).
struct TPanoBounds {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TPanoBounds&) const = default;
};

// RightLeft holds the right eye in the left half.
enum class TStereoLayout : uint8_t { Mono, TopBottom, LeftRight, RightLeft };

struct TPanoMetadata {
  std::optional<TPanoCrop> Crop;      // pictures
  std::optional<TPanoBounds> Bounds;  // movies
  // Compass heading of the picture's centre, and the camera's tilt.
  double PoseHeading = 0, PosePitch = 0, PoseRoll = 0;
  // Where the view starts; the heading is a compass heading too.
  std::optional<double> InitialHeading, InitialPitch, InitialHorizontalFov;
  TStereoLayout Stereo = TStereoLayout::Mono;  // movies: the left eye is drawn

  bool operator==(const TPanoMetadata&) const = default;
};

// Where the picture lies on the sphere, in the full panorama's texture
// coordinates (u across from its left edge, v down from its top), and which
// part of the picture is drawn there. U1 passes 1 when the area wraps the seam.
struct TPanoLayout {
  double U0 = 0, V0 = 0, U1 = 1, V1 = 1;  // on the sphere
  double S0 = 0, T0 = 0, S1 = 1, T1 = 1;  // in the picture
  bool operator==(const TPanoLayout&) const = default;
  bool IsFull() const { return *this == TPanoLayout{}; }
};

// Whether the six numbers describe a part of a panorama that can be drawn;
// anything else is drawn as if untagged.
constexpr bool IsUsableCrop(const TPanoCrop& crop) {
  constexpr int64_t kMaxSide = (int64_t{1} << 31) - 1;
  return crop.FullWidth > 0 && crop.FullHeight > 0 && crop.FullWidth <= kMaxSide && crop.FullHeight <= kMaxSide &&
         crop.Width > 0 && crop.Height > 0 && crop.Width <= crop.FullWidth && crop.Height <= crop.FullHeight &&
         crop.Left >= 0 && crop.Left < crop.FullWidth && crop.Top >= 0 && crop.Top <= crop.FullHeight - crop.Height;
}

constexpr bool IsUsableBounds(const TPanoBounds& bounds) {
  auto fraction = [](double value) { return value >= 0 && value < 1; };  // false for NaN
  return fraction(bounds.Left) && fraction(bounds.Top) && fraction(bounds.Right) && fraction(bounds.Bottom) &&
         bounds.Left + bounds.Right < 1 && bounds.Top + bounds.Bottom < 1;
}

inline TPanoLayout PanoLayoutOf(const TPanoMetadata& metadata) {
  TPanoLayout layout;
  if (metadata.Crop && IsUsableCrop(*metadata.Crop)) {
    const TPanoCrop& crop = *metadata.Crop;
    const double fullWidth = static_cast<double>(crop.FullWidth);
    const double fullHeight = static_cast<double>(crop.FullHeight);
    layout.U0 = static_cast<double>(crop.Left) / fullWidth;
    layout.U1 = static_cast<double>(crop.Left + crop.Width) / fullWidth;
    layout.V0 = static_cast<double>(crop.Top) / fullHeight;
    layout.V1 = static_cast<double>(crop.Top + crop.Height) / fullHeight;
  } else if (metadata.Bounds && IsUsableBounds(*metadata.Bounds)) {
    const TPanoBounds& bounds = *metadata.Bounds;
    layout.U0 = bounds.Left;
    layout.U1 = 1 - bounds.Right;
    layout.V0 = bounds.Top;
    layout.V1 = 1 - bounds.Bottom;
  }
  if (metadata.Stereo == TStereoLayout::TopBottom) layout.T1 = 0.5;
  if (metadata.Stereo == TStereoLayout::LeftRight) layout.S1 = 0.5;
  if (metadata.Stereo == TStereoLayout::RightLeft) layout.S0 = 0.5;
  return layout;
}

// An angle the tags give, or fallback when it is missing or not a number.
inline double FiniteOr(std::optional<double> value, double fallback) {
  return value && std::isfinite(*value) ? *value : fallback;
}
