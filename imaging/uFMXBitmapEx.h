#pragma once
// The framework bitmap with loading and saving chosen by file extension, as
// the format table (uFileFormats.h) says: JPEG, PNG and BMP through Qt's
// codecs, PSD, TGA, Radiance HDR, TIFF and OpenEXR through the readers of
// this folder.

#include "uBitmap.h"
#include "uFMXProc.h"
#include "uFileFormats.h"
#include "uPanoMetadata.h"

#include <QString>

#include <optional>

class TFMXBitmapEx : public TBitmap {
 public:
  // Author name written into saved TGA files; loading a TGA replaces it.
  QString Author;
  // Saved TGA files: 32 bits with alpha, uncompressed; else 24-bit RLE.
  bool hasAlpha = false;
  // Where the last picture loaded lies on a larger panorama, when its own
  // header says so (an OpenEXR data window inside its display window, a
  // stitcher's cropped TIFF); nothing for a whole picture.
  std::optional<TPanoCrop> Canvas;

  // An empty bitmap, no author, no alpha.
  TFMXBitmapEx() = default;
  // A width x height bitmap with the program's author name and alpha.
  TFMXBitmapEx(int width, int height);

  // Decodes the file into this bitmap and, when rotate is not 0, turns it by
  // rotate degrees clockwise. False when the kind is unknown or the file is
  // refused. PSD and HDR files that cannot be opened raise EImageFileError.
  bool LoadFromFileEx(const QString& fileName, float rotate = 0.0f);

  // Encodes this bitmap by the file's kind; quality (0..100, -1 default) is
  // for JPEG. Kinds the table does not write write nothing. True when the
  // whole file was written.
  bool SaveToFileEx(const QString& fileName, int quality = -1);
};
