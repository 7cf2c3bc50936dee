/*
 * Loads and saves by the format table's entry for the file name: the Qt codecs for the Codec kind,
 * this folder's readers and writers for the others. A load clears Canvas before it runs, so only
 * the TIFF and EXR readers can set it. Exceptions from the codec and TGA loads become false; the
 * PSD and HDR loads let theirs through.
 */
#include "uFMXBitmapEx.h"

#include "uFMXEXR.h"
#include "uFMXHDR.h"
#include "uFMXPSD.h"
#include "uFMXTGA.h"
#include "uFMXTIFF.h"

#include <string_view>

TFMXBitmapEx::TFMXBitmapEx(int width, int height)
    : TBitmap(width, height), Author(QStringLiteral("MIRELO PROJECT")), hasAlpha(true) {}

bool TFMXBitmapEx::LoadFromFileEx(const QString& fileName, float rotate) {
  const TFileFormat* format = FindFileFormat(fileName);
  if (!format || !format->Readable) return false;
  bool result = false;
  // Cleared first, so a failed load or a load of another kind never keeps the crop of the previous
  // picture.
  Canvas.reset();
  switch (format->Kind) {
    case TFormatKind::Codec:
      try {
        result = LoadFromFile(fileName);
      } catch (...) {
        result = false;
      }
      break;
    case TFormatKind::PSD:
      result = LoadPSD(fileName, *this);
      break;
    case TFormatKind::TGA:
      try {
        result = LoadTGA(fileName, *this, Author);
      } catch (...) {
        result = false;
      }
      break;
    case TFormatKind::HDR:
      result = LoadHDR(fileName, *this);
      break;
    case TFormatKind::TIFF:
      result = LoadTIFF(fileName, *this, kMaxPixels, &Canvas);
      break;
    case TFormatKind::EXR:
      result = LoadEXR(fileName, *this, kMaxPixels, &Canvas);
      break;
    case TFormatKind::Movie:
    case TFormatKind::None:
      return false;
  }
  if (result && rotate != 0.0f) Rotate(rotate);  // a NaN angle turns too
  return result;
}

bool TFMXBitmapEx::SaveToFileEx(const QString& fileName, int quality) {
  const TFileFormat* format = FindFileFormat(fileName);
  if (!format || !format->Writable) return false;  // nothing is written
  switch (format->Kind) {
    case TFormatKind::Codec:
      return SaveToFile(fileName, quality);
    case TFormatKind::PSD:
      return SavePSD(fileName, *this);
    case TFormatKind::TGA:
      return SaveTGA(fileName, *this, Author, hasAlpha);
    // Any kind but Codec, PSD and TGA returns false here, even when the table marks it writable.
    default:
      return false;
  }
}
