// Reads the input as an MP4 file's spherical-video tags; whatever comes back
// must be a value the renderer can take.
#include "uSphericalBoxes.h"

#include <cmath>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TPanoMetadata metadata = ReadMovieBoxMetadata(std::vector<uint8_t>(data, data + size));
  const TPanoLayout layout = PanoLayoutOf(metadata);
  for (const double v : {layout.U0, layout.U1, layout.V0, layout.V1, layout.S1, layout.T1})
    if (!std::isfinite(v) || v < 0 || v > 1) std::abort();
  if (!(layout.U1 > layout.U0 && layout.V1 > layout.V0)) std::abort();
  for (const double v : {metadata.PoseHeading, metadata.PosePitch, metadata.PoseRoll})
    if (!std::isfinite(v)) std::abort();
  return 0;
}
