#pragma once
// What the viewer and its decoding helper (orbel-decoder) say to each other
// over one SOCK_SEQPACKET socket: one request, then the helper's answers, each
// one datagram of a fixed layout. Both sides are built from this header in
// one build, so the layouts are plain structs in the machine's byte order.
//
// One helper decodes one file: the request carries the file as an open
// descriptor; the picture comes back as a descriptor of a sealed memfd holding
// BGRA rows. Standard library only.

#include "uPanoMetadata.h"
#include "uReadFailure.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Decoder {

inline constexpr uint32_t kVersion = 1;
// The helper finds its end of the channel here.
inline constexpr int kChannelFd = 3;

// What is asked of the file. A new kind (a reduced level, a tile, a
// thumbnail) is a new value with its own fields in TRequest's spare room.
enum class TAsk : uint32_t {
  Picture = 1,     // the whole picture and its panorama tags
  MovieBoxes = 2,  // a movie's spherical tags and its short video tracks' patches
  Thumbnail = 3,   // the picture shrunk to at most Side pixels on its longer side, read reduced where it can be
};

struct TRequest {
  uint32_t Version = kVersion;
  TAsk Ask = TAsk::Picture;
  // The file's name: its extension chooses the reader, as in the viewer,
  // and messages name it. Never opened.
  char Name[4096] = {};
  uint64_t MaxPictureBytes = 0;  // a larger picture is refused before it is decoded
  uint64_t AddressSpace = 0;     // the helper's whole address space, in bytes
  uint32_t CpuSeconds = 0;
  uint32_t Side = 0;             // Thumbnail
  uint32_t Reserved[8] = {};     // room for the asks to come (level, tile)
};

// The largest thumbnail side a helper makes (the freedesktop sizes go to 1024).
inline constexpr uint32_t kMaxThumbnailSide = 4096;

// Confinement layers the helper could not put on; the viewer tells once.
enum TLayer : uint32_t {
  kLayerLimits = 1,        // address space, CPU time, file size
  kLayerNoNewPrivs = 2,
  kLayerSeccomp = 4,
};

enum class TAnswerKind : uint32_t {
  Size = 1,     // the header was read: the picture's size, before its pixels
  Picture = 2,  // done; a memfd comes with it
  Refused = 3,  // the reader does not take the file; Failure says why
  Failed = 4,   // the reader raised an error; Failure says why
  MovieBoxes = 5,  // a movie's boxes were read: Metadata and Patches
};

// A few bytes the player writes over the file's as GStreamer reads them (a
// short video track's duration).
struct TWirePatch {
  uint64_t Offset = 0;
  uint32_t Length = 0;  // at most sizeof Bytes
  uint8_t Bytes[8] = {};
};
inline constexpr uint32_t kMaxPatches = 16;

// Why a reader failed (TReadFailure, flat): a kind and its details, never
// a sentence; the viewer words it.
struct TWireFailure {
  TReadFailureKind Kind = TReadFailureKind::None;
  int32_t Errno = 0;
  int64_t At = -1;
  uint64_t Size = 0, Limit = 0;
  char Detail[256] = {};  // UTF-8, zero ended
};

// The panorama tags, flat.
struct TWireMetadata {
  uint8_t HasCrop = 0, HasBounds = 0, HasHeading = 0, HasPitch = 0, HasFov = 0, Stereo = 0;
  int64_t Crop[6] = {};  // full width, full height, width, height, left, top
  double Bounds[4] = {};
  double Pose[3] = {};
  double Initial[3] = {};  // heading, pitch, horizontal field of view
};

struct TAnswer {
  TAnswerKind Kind = TAnswerKind::Refused;
  uint32_t MissingLayers = 0;  // TLayer bits
  int32_t LayerErrno = 0;      // why the first missing layer is missing
  int32_t Width = 0, Height = 0;
  uint32_t Pitch = 0;      // bytes from one row to the next in the memfd
  uint64_t Offset = 0;     // where the first row starts in the memfd (page aligned)
  TWireMetadata Metadata;
  TWireFailure Failure;
  uint32_t PatchCount = 0;  // MovieBoxes
  TWirePatch Patches[kMaxPatches];
};

// A longer name keeps its end, where the extension is.
inline void SetName(TRequest& request, std::string_view name) {
  if (name.size() > sizeof request.Name - 1) name = name.substr(name.size() - (sizeof request.Name - 1));
  std::memcpy(request.Name, name.data(), name.size());
  request.Name[name.size()] = 0;
}

inline TWireFailure Pack(const TReadFailure& f) {
  TWireFailure w;
  w.Kind = f.Kind, w.Errno = f.Errno, w.At = f.At, w.Size = f.Size, w.Limit = f.Limit;
  const size_t n = std::min(f.Detail.size(), sizeof w.Detail - 1);
  std::memcpy(w.Detail, f.Detail.data(), n);
  return w;
}

// The helper is not trusted: an unknown kind is no reason, and the detail
// ends where its room does.
inline TReadFailure Unpack(const TWireFailure& w) {
  TReadFailure f;
  if (w.Kind > TReadFailureKind::OutOfMemory) return f;
  f.Kind = w.Kind, f.Errno = w.Errno, f.At = w.At, f.Size = w.Size, f.Limit = w.Limit;
  f.Detail.assign(w.Detail, strnlen(w.Detail, sizeof w.Detail));
  return f;
}

inline TWireMetadata Pack(const TPanoMetadata& m) {
  TWireMetadata w;
  if (m.Crop) {
    w.HasCrop = 1;
    const TPanoCrop& c = *m.Crop;
    const int64_t crop[6] = {c.FullWidth, c.FullHeight, c.Width, c.Height, c.Left, c.Top};
    std::memcpy(w.Crop, crop, sizeof crop);
  }
  if (m.Bounds) {
    w.HasBounds = 1;
    const double bounds[4] = {m.Bounds->Left, m.Bounds->Top, m.Bounds->Right, m.Bounds->Bottom};
    std::memcpy(w.Bounds, bounds, sizeof bounds);
  }
  w.Pose[0] = m.PoseHeading, w.Pose[1] = m.PosePitch, w.Pose[2] = m.PoseRoll;
  w.HasHeading = m.InitialHeading.has_value(), w.Initial[0] = m.InitialHeading.value_or(0);
  w.HasPitch = m.InitialPitch.has_value(), w.Initial[1] = m.InitialPitch.value_or(0);
  w.HasFov = m.InitialHorizontalFov.has_value(), w.Initial[2] = m.InitialHorizontalFov.value_or(0);
  w.Stereo = static_cast<uint8_t>(m.Stereo);
  return w;
}

// The helper is not trusted: an unknown stereo value is drawn as mono.
inline TPanoMetadata Unpack(const TWireMetadata& w) {
  TPanoMetadata m;
  if (w.HasCrop) m.Crop = TPanoCrop{w.Crop[0], w.Crop[1], w.Crop[2], w.Crop[3], w.Crop[4], w.Crop[5]};
  if (w.HasBounds) m.Bounds = TPanoBounds{w.Bounds[0], w.Bounds[1], w.Bounds[2], w.Bounds[3]};
  m.PoseHeading = w.Pose[0], m.PosePitch = w.Pose[1], m.PoseRoll = w.Pose[2];
  if (w.HasHeading) m.InitialHeading = w.Initial[0];
  if (w.HasPitch) m.InitialPitch = w.Initial[1];
  if (w.HasFov) m.InitialHorizontalFov = w.Initial[2];
  if (w.Stereo <= static_cast<uint8_t>(TStereoLayout::RightLeft)) m.Stereo = static_cast<TStereoLayout>(w.Stereo);
  return m;
}

}  // namespace Decoder
