// Which colour an OpenEXR file shows: luminance with chroma as OpenEXR's
// RgbaOutputFile writes it, and colour channels inside named layers as
// Blender and renderers write them. The files are written here by OpenEXR's
// own library; the expected pixels are the tone-mapping rule applied to the
// values the library gives back (its RGBA interface for chroma), or to the
// values written to the layer that must be shown.
#include "fixtures.h"
#include "tToneMapped.h"
#include "uFMXBitmapEx.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// 150 rows: more than one band of the reader. The chroma's half resolution
// needs an even width and height.
constexpr int kWidth = 38, kHeight = 150;

std::string Name(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Pixels that differ from expected (-1: another size).
int Wrong(const TBitmap& bitmap, const std::vector<uint32_t>& expected) {
  if (bitmap.Width() != kWidth || bitmap.Height() != kHeight) return -1;
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) wrong += PixelAt(bitmap, x, y) != expected[size_t(y * kWidth + x)];
  return wrong;
}

// Colours that change across the picture: red to the right, green down.
Imf::Rgba Colour(int x, int y) {
  return Imf::Rgba(0.05f + 4.0f * float(x) / kWidth, 0.05f + 2.0f * float(y) / kHeight, 0.3f, 1.0f);
}

}  // namespace

TEST(EXRChannels, LuminanceAndChromaReadAsColour) {
  const struct {
    const char* name;
    Imf::RgbaChannels channels;
  } cases[] = {
      {"Y, RY, BY", Imf::WRITE_YC},
      {"Y, RY, BY, A", Imf::WRITE_YCA},
  };
  QTemporaryDir dir;
  std::vector<Imf::Rgba> written(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) written[size_t(y * kWidth + x)] = Colour(x, y);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QStringLiteral("chroma.exr"));
    {
      Imf::RgbaOutputFile out(Name(path).c_str(), kWidth, kHeight, c.channels);
      out.setFrameBuffer(written.data(), 1, kWidth);
      out.writePixels(kHeight);
    }
    // What the library makes of the file's luminance and chroma.
    std::vector<Imf::Rgba> back(written.size());
    {
      Imf::RgbaInputFile in(Name(path).c_str());
      ASSERT_TRUE(in.channels() & Imf::WRITE_C);
      in.setFrameBuffer(back.data(), 1, kWidth);
      in.readPixels(0, kHeight - 1);
    }
    std::vector<float> rgb;
    for (const Imf::Rgba& p : back) rgb.insert(rgb.end(), {float(p.r), float(p.g), float(p.b)});

    TFMXBitmapEx bitmap;
    ASSERT_TRUE(bitmap.LoadFromFileEx(path));
    EXPECT_EQ(Wrong(bitmap, ToneMapped(rgb, kWidth, kHeight)), 0);
    const uint32_t right = PixelAt(bitmap, kWidth - 1, 0), bottom = PixelAt(bitmap, 0, kHeight - 1);
    EXPECT_GT(right >> 16 & 0xFF, (right >> 8 & 0xFF) + 40) << "red at the right, not grey";
    EXPECT_GT(bottom >> 8 & 0xFF, (bottom >> 16 & 0xFF) + 40) << "green at the bottom, not grey";
  }
}

namespace {

// Writes one float channel for each name; the three colours of each layer
// ("" for the plain channels) get a pattern of their own. Returns each
// layer's R, G, B values.
std::map<std::string, std::vector<float>> WriteLayers(const QString& path, const std::vector<std::string>& names) {
  std::map<std::string, std::vector<float>> layers;
  std::map<std::string, std::vector<float>> planes;
  Imf::Header header(kWidth, kHeight);
  Imf::FrameBuffer frame;
  int seed = 0;
  for (const std::string& name : names) {
    const size_t dot = name.find_last_of('.');
    const std::string layer = dot == std::string::npos ? std::string() : name.substr(0, dot);
    const std::string channel = name.substr(dot == std::string::npos ? 0 : dot + 1);
    const int k = ++seed;
    std::vector<float>& plane = planes[name];
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        plane.push_back(0.01f + 0.1f * float((x * (k + 1) + y * (2 * k + 3)) % (7 + k)));
    std::vector<float>& rgb = layers[layer];
    rgb.resize(size_t(kWidth) * kHeight * 3);
    const size_t at = channel == "R" ? 0 : channel == "G" ? 1 : channel == "B" ? 2 : 3;
    if (at < 3)
      for (size_t i = 0; i < plane.size(); ++i) rgb[3 * i + at] = plane[i];
    header.channels().insert(name, Imf::Channel(Imf::FLOAT));
    frame.insert(name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(plane.data()), sizeof(float),
                                  sizeof(float) * kWidth));
  }
  Imf::OutputFile out(Name(path).c_str(), header);
  out.setFrameBuffer(frame);
  out.writePixels(kHeight);
  return layers;
}

}  // namespace

TEST(EXRChannels, ALayerIsChosenAsACompositorShowsIt) {
  const struct {
    const char* name;
    std::vector<std::string> channels;
    const char* shown;  // the layer whose R, G, B are shown
  } cases[] = {
      {"Blender's multilayer output",
       {"ViewLayer.Combined.A", "ViewLayer.Combined.B", "ViewLayer.Combined.G", "ViewLayer.Combined.R",
        "ViewLayer.Depth.Z"},
       "ViewLayer.Combined"},
      {"a renderer's beauty pass", {"beauty.R", "beauty.G", "beauty.B"}, "beauty"},
      {"the final picture before passes that sort first",
       {"ViewLayer.Combined.R", "ViewLayer.Combined.G", "ViewLayer.Combined.B", "ViewLayer.DiffCol.R",
        "ViewLayer.DiffCol.G", "ViewLayer.DiffCol.B", "Albedo.R", "Albedo.G", "Albedo.B"},
       "ViewLayer.Combined"},
      {"the name in any case", {"albedo.R", "albedo.G", "albedo.B", "BEAUTY.R", "BEAUTY.G", "BEAUTY.B"}, "BEAUTY"},
      {"plain channels before every layer", {"R", "G", "B", "beauty.R", "beauty.G", "beauty.B"}, ""},
      {"else the first complete layer",
       {"diffuse.R", "diffuse.G", "normal.R", "normal.G", "normal.B", "specular.R", "specular.G", "specular.B"},
       "normal"},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QStringLiteral("layers.exr"));
    const auto layers = WriteLayers(path, c.channels);
    TFMXBitmapEx bitmap;
    ASSERT_TRUE(bitmap.LoadFromFileEx(path));
    EXPECT_EQ(Wrong(bitmap, ToneMapped(layers.at(c.shown), kWidth, kHeight)), 0);
  }

  // No layer with all three colours: nothing to show.
  const QString path = dir.filePath(QStringLiteral("incomplete.exr"));
  WriteLayers(path, {"diffuse.R", "diffuse.G", "depth.Z"});
  TFMXBitmapEx bitmap;
  EXPECT_FALSE(bitmap.LoadFromFileEx(path));
}
