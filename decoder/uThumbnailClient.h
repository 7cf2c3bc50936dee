#pragma once
// Thumbnails through the decoding helper (uDecoderClient.h): the helper
// reads the picture reduced where its format allows and shrinks it itself,
// so that only the small picture comes back. Any thread.

#include "uDecoderClient.h"

// The picture shrunk to at most side pixels (1 to 4096) on its longer side,
// without its tags; MaxPictureBytes bounds the picture the helper reads, not
// the thumbnail. Defined beside DecodeInHelper (uDecoderClient.cpp).
TDecoded ThumbnailInHelper(const QString& fileName, int side, const TDecodeOptions& options = {});
