// Reads the input as a picture's panorama tags (JPEG, PNG, TIFF or PSD by its
// first bytes); whatever comes back must be a value the renderer can take.
#include "uFMXPSDHeader.h"
#include "uPanoXMP.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TMemorySource source(data, size);
  const TPanoMetadata metadata = ReadPictureMetadata(source);
  const TPanoLayout layout = PanoLayoutOf(metadata);
  // U1 passes 1 where the area wraps the seam, by less than a turn.
  for (const double v : {layout.U0, layout.V0, layout.V1})
    if (!std::isfinite(v) || v < 0 || v > 1) std::abort();
  if (!(layout.U1 > layout.U0 && layout.U1 < layout.U0 + 1.0000001 && layout.V1 > layout.V0)) std::abort();
  for (const double v : {metadata.PoseHeading, metadata.PosePitch, metadata.PoseRoll})
    if (!std::isfinite(v)) std::abort();
  return 0;
}
