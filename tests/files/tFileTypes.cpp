/*
 * Checks the pure functions of the format table: how GetExtType classifies names, the three
 * open-dialog texts built from kFileFormats, and how ExtractFilePath and ExtractFileName split a
 * path. No files are touched. Each case is a table row checked with EXPECT, so one failure does
 * not hide the rest, and each message carries the input.
 */
#include "uFileList.h"

#include <gtest/gtest.h>

// The extension is the text after the last dot of the part after the last slash, compared with
// ASCII case folded. "name." leaves an empty extension, and a trailing space or a non-ASCII letter
// makes it fail to match.
TEST(FileTypes, KindComesFromTheExtensionAfterTheLastSlash) {
  const struct {
    const char* name;
    TExtType kind;
  } cases[] = {
      {"/pics/PHOTO.JPG", TExtType::Picture},
      {"a.Jpeg", TExtType::Picture},
      {"x.HDR", TExtType::Picture},
      {"p.png", TExtType::Picture},
      {"p.BMP", TExtType::Picture},
      {"p.psd", TExtType::Picture},
      {".jpeg", TExtType::Picture},  // only an extension
      {"x.tar.JPG", TExtType::Picture},
      {"/a/C:\\pics\\room.jpg", TExtType::Picture},  // backslash and colon are name characters here
      {"clip.MP4", TExtType::Movie},
      {"clip.mov", TExtType::Movie},
      {"clip.M4V", TExtType::Movie},
      {"clip.mkv", TExtType::Movie},
      {"clip.webm", TExtType::Movie},
      {"scan.tif", TExtType::Picture},
      {"scan.TIFF", TExtType::Picture},
      {"sky.exr", TExtType::Picture},
      {"big.psb", TExtType::Picture},
      {"clip.mpg", TExtType::NotSupport},
      {"clip.avi", TExtType::NotSupport},
      {"image.tga", TExtType::NotSupport},
      {"image.gif", TExtType::NotSupport},
      {"archive.tar.gz", TExtType::NotSupport},
      {"noext", TExtType::NotSupport},
      {"/a.jpg/file", TExtType::NotSupport},  // the last dot lies in a folder name
      {"name.", TExtType::NotSupport},
      {"x.jpg ", TExtType::NotSupport},  // nothing is trimmed
      {"x.jpgx", TExtType::NotSupport},
      {"x.jp", TExtType::NotSupport},
      {"x.\xC3\x89PG", TExtType::NotSupport},  // only ASCII letters fold
      {"", TExtType::NotSupport},
  };
  // Quoting the name makes an empty or space-ended input visible in a failure.
  for (const auto& c : cases) EXPECT_EQ(GetExtType(c.name), c.kind) << '"' << c.name << '"';
}

// The default name and the seven first choices are as they always were; the
// formats read since come after them, and "All Files" shows them all.
TEST(FileTypes, DialogTextsListTheExtensionsInTableOrder) {
  // Only the first seven patterns appear here, each followed by a semicolon, the last one too.
  EXPECT_EQ(GetFileMask(), "*.jpg;*.jpeg;*.png;*.bmp;*.psd;*.hdr;*.mp4;");
  // Labels and pattern lists alternate with '|'. Only the All Files list ends in ';'; a row with
  // several extensions joins them with ';' and no trailing one.
  EXPECT_EQ(GetFileFilter(),
            "All Files|*.jpg;*.jpeg;*.png;*.bmp;*.psd;*.hdr;*.mp4;*.tif;*.tiff;*.exr;*.psb;*.mov;*.m4v;*.mkv;*.webm;"
            "|JPEG File|*.jpg;*.jpeg|PNG File|*.png|"
            "Bitmap File|*.bmp|Photoshop File(maximize compatibility)|*.psd|HDR File(32-bit_rle_rgbe)|*.hdr|"
            "MP4 File|*.mp4"
            "|TIFF File|*.tif;*.tiff|OpenEXR File|*.exr|Photoshop Large Document File|*.psb"
            "|QuickTime Movie File|*.mov|M4V Movie File|*.m4v|Matroska Movie File|*.mkv|WebM Movie File|*.webm");
  // One string per dialog choice, All Files first, with its patterns space-separated inside
  // parentheses after the label.
  EXPECT_EQ(GetFileFilters(), (std::vector<std::string>{
                                  "All Files (*.jpg *.jpeg *.png *.bmp *.psd *.hdr *.mp4 *.tif *.tiff *.exr *.psb "
                                  "*.mov *.m4v *.mkv *.webm)",
                                  "JPEG File (*.jpg *.jpeg)",
                                  "PNG File (*.png)",
                                  "Bitmap File (*.bmp)",
                                  "Photoshop File(maximize compatibility) (*.psd)",
                                  "HDR File(32-bit_rle_rgbe) (*.hdr)",
                                  "MP4 File (*.mp4)",
                                  "TIFF File (*.tif *.tiff)",
                                  "OpenEXR File (*.exr)",
                                  "Photoshop Large Document File (*.psb)",
                                  "QuickTime Movie File (*.mov)",
                                  "M4V Movie File (*.m4v)",
                                  "Matroska Movie File (*.mkv)",
                                  "WebM Movie File (*.webm)",
                              }));
}

// Whatever rows the format table gains: "All Files" shows exactly the kinds
// the viewer opens, and every one of them has a choice of its own too.
TEST(FileTypes, AllFilesShowsEveryKindTheViewerOpens) {
  const std::vector<std::string> filters = GetFileFilters();
  const std::string all = filters.front();
  std::string others;
  for (size_t i = 1; i < filters.size(); ++i) others += filters[i];
  // Whether the viewer opens a row's extension is asked of GetExtType with the made-up name "x"
  // plus that extension.
  for (const TFileFormat& format : kFileFormats) {
    const std::string pattern = "*" + std::string(format.Ext);
    const bool opens = GetExtType("x" + std::string(format.Ext)) != TExtType::NotSupport;
    const auto listed = [&pattern](const std::string& text) {
      // Requiring a space or ')' after the pattern keeps "*.tif" from matching inside "*.tiff".
      return text.find(pattern + " ") != std::string::npos || text.find(pattern + ")") != std::string::npos;
    };
    EXPECT_EQ(listed(all), opens) << pattern;
    EXPECT_EQ(listed(others), opens) << pattern;
    // Every opened pattern is followed by ';' in the All Files part of the flat text.
    EXPECT_EQ(GetFileFilter().find(pattern + ";") != std::string::npos, opens) << pattern;
  }
}

// The folder keeps its trailing slash, doubled ones included; with no slash the folder is empty
// and the whole path is the name.
TEST(FileTypes, NameAndFolderSplitAtTheLastSlash) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/pics/room.JPG", "/pics/", "room.JPG"},
      {"/a.jpg/file", "/a.jpg/", "file"},
      {"/pics//x.png", "/pics//", "x.png"},
      {"/top.jpg", "/", "top.jpg"},
      {"pano.jpg", "", "pano.jpg"},
      {"/pics/", "/pics/", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
  }
}
