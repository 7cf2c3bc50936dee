#pragma once
// The one table of file formats: which extensions the viewer lists and opens,
// who decodes each, what --convert can write and whether alpha survives.
// The folder list, the open dialog, the extended bitmap's dispatch, --convert,
// --render and the snapshot all read it. Standard library only, so that both
// files/ (no Qt) and imaging/ use it without depending on each other.
//
// A new format is one row here plus its reader in imaging/ (or nothing more
// for a movie container the player already plays).

#include <array>
#include <cstdint>
#include <string_view>

// Who decodes a file.
enum class TFormatKind : uint8_t {
  None,   // no row: nobody decodes it
  Codec,  // Qt's image plugins (JPEG, PNG, BMP)
  PSD,    // imaging/uFMXPSD, PSD and PSB
  TGA,    // imaging/uFMXTGA
  HDR,    // imaging/uFMXHDR, Radiance RGBE
  TIFF,   // imaging/uFMXTIFF through libtiff
  EXR,    // imaging/uFMXEXR through OpenEXR
  Movie,  // the player
};

// How the viewer lists a format.
enum class TListing : uint8_t {
  Hidden,  // read and written by the extended bitmap only; never shown
  Core,    // one of the seven first extensions: the dialog's default name and "All Files" choice
  Added,   // listed and opened, with dialog choices after the core ones
};

struct TFileFormat {
  std::string_view Ext;  // lower case, with its dot
  TFormatKind Kind;
  bool Readable;    // opened by the viewer and --convert (a movie: played, and rendered by --render)
  bool Writable;    // written by --convert
  bool KeepsAlpha;  // written with its transparency; the others get the colour, opaque
  TListing Listing;
  // The open dialog's choice for this row; "" puts the row into the choice before it.
  std::string_view DialogName;
  bool SnapshotChoice;  // offered by the snapshot's save dialog and kept as a snapshot's extension
};

// Listed rows come in the open dialog's order; the core seven first, in their fixed order.
inline constexpr std::array<TFileFormat, 16> kFileFormats = {{
    {".jpg", TFormatKind::Codec, true, true, false, TListing::Core, "JPEG File", true},
    {".jpeg", TFormatKind::Codec, true, true, false, TListing::Core, "", false},
    {".png", TFormatKind::Codec, true, true, true, TListing::Core, "PNG File", false},
    {".bmp", TFormatKind::Codec, true, true, false, TListing::Core, "Bitmap File", true},
    {".psd", TFormatKind::PSD, true, true, false, TListing::Core, "Photoshop File(maximize compatibility)", false},
    {".hdr", TFormatKind::HDR, true, false, false, TListing::Core, "HDR File(32-bit_rle_rgbe)", false},
    {".mp4", TFormatKind::Movie, true, false, false, TListing::Core, "MP4 File", false},
    {".tif", TFormatKind::TIFF, true, false, false, TListing::Added, "TIFF File", false},
    {".tiff", TFormatKind::TIFF, true, false, false, TListing::Added, "", false},
    {".exr", TFormatKind::EXR, true, false, false, TListing::Added, "OpenEXR File", false},
    {".psb", TFormatKind::PSD, true, false, false, TListing::Added, "Photoshop Large Document File", false},
    {".mov", TFormatKind::Movie, true, false, false, TListing::Added, "QuickTime Movie File", false},
    {".m4v", TFormatKind::Movie, true, false, false, TListing::Added, "M4V Movie File", false},
    {".mkv", TFormatKind::Movie, true, false, false, TListing::Added, "Matroska Movie File", false},
    {".webm", TFormatKind::Movie, true, false, false, TListing::Added, "WebM Movie File", false},
    {".tga", TFormatKind::TGA, true, true, true, TListing::Hidden, "", false},
}};

static_assert([] {
  for (std::size_t i = 0; i < kFileFormats.size(); ++i)
    if ((kFileFormats[i].Listing == TListing::Core) != (i < 7)) return false;
  return true;
}(), "the seven core rows come first");

// ASCII letters to lower case; every other byte (UTF-8 included) as it is.
constexpr char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// The extension of a path: from the last '.' to the end, dot included; empty
// when there is no '.' or a '/' comes after the last one. Names are not
// trimmed; "a." gives ".".
constexpr std::string_view ExtractFileExt(std::string_view AFileName) {
  const std::size_t at = AFileName.find_last_of("./");
  if (at == std::string_view::npos || AFileName[at] != '.') return {};
  return AFileName.substr(at);
}

// The row of a file name's extension (only ASCII letters fold), if any.
constexpr const TFileFormat* FindFileFormat(std::string_view AFileName) {
  const std::string_view ext = ExtractFileExt(AFileName);
  for (const TFileFormat& format : kFileFormats)
    if (EqualsIgnoringAsciiCase(ext, format.Ext)) return &format;
  return nullptr;
}
