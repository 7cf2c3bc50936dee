// PSD and PSB files written by real tools (tests/imaging/psd, made by
// make_fixtures.py there), read by Orbel and compared with ImageMagick's own
// reading of them: `convert -define psd:alpha-unblend=off 'FILE[0]' -depth 8
// rgba:-` gives the composite's stored bytes. Files ImageMagick cannot read
// (zip composites, 32-bit floats) are compared with the ImageMagick file they
// were re-encoded from.
#include "fixtures.h"
#include "tToneMapped.h"
#include "uFMXPSD.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

const QString kDir = QStringLiteral(ORBEL_PSD_FIXTURES) + u'/';

// ImageMagick's decode of the composite as 16-bit samples, four a pixel in
// the given raw format (rgba, or cmyka for the inks).
std::vector<int> ImageMagick16(const QString& file, const char* format) {
  QProcess convert;
  convert.start(QStringLiteral("convert"),
                {QStringLiteral("-define"), QStringLiteral("psd:alpha-unblend=off"),
                 kDir + file + QStringLiteral("[0]"), QStringLiteral("-depth"), QStringLiteral("16"),
                 QStringLiteral("-endian"), QStringLiteral("MSB"), QString::fromLatin1(format) + QStringLiteral(":-")});
  if (!convert.waitForFinished(30000) || convert.exitCode() != 0) return {};
  const QByteArray out = convert.readAllStandardOutput();
  std::vector<int> samples;
  for (qsizetype i = 0; i + 1 < out.size(); i += 2) samples.push_back(uint8_t(out[i]) << 8 | uint8_t(out[i + 1]));
  return samples;
}

// The reader's rounding of 16-bit samples to bytes: to the nearest.
uint8_t Byte(int v) { return uint8_t((v * 255 + 32767) / 65535); }

// The picture's pixels as R, G, B, A bytes.
Bytes OrbelRGBA(const TBitmap& bitmap) {
  Bytes out;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint32_t p = PixelAt(bitmap, x, y);
      out.insert(out.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    }
  return out;
}

enum TKind { RGBA, CMYK, Float };

Bytes Expected(const QString& reference, TKind kind, double gain) {
  const std::vector<int> v = ImageMagick16(reference, kind == CMYK ? "cmyka" : "rgba");
  Bytes out;
  if (kind == RGBA) {
    for (const int sample : v) out.push_back(Byte(sample));
  } else if (kind == CMYK) {  // ImageMagick gives ink; the file stores 65535 - ink
    for (size_t i = 0; i + 4 < v.size(); i += 5) {
      const int k = Byte(65535 - v[i + 3]);
      for (int c = 0; c < 3; ++c) out.push_back(uint8_t((Byte(65535 - v[i + size_t(c)]) * k + 127) / 255));
      out.push_back(Byte(v[i + 4]));
    }
  } else {
    // The float samples are the reference's v / 65535, colours times gain;
    // the Radiance tone mapping (gamma 2.2, scale from the mean luminance)
    // gives the colours, alpha is rounded to bytes.
    std::vector<double> f(v.size());
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < v.size(); ++i) {
      f[i] = double(float(v[i] / 65535.0 * (i % 4 == 3 ? 1 : gain)));  // as the file stores it
      if (i % 4 != 3) sum[i % 4] += f[i];
    }
    const double scale = RadianceScale(v.size() / 4, 0.299 * sum[0] + 0.587 * sum[1] + 0.114 * sum[2]);
    for (size_t i = 0; i < v.size(); ++i)
      out.push_back(i % 4 == 3 ? uint8_t(std::lround(f[i] * 255)) : RadianceByte(f[i], scale));
  }
  return out;
}

}  // namespace

TEST(PSDFiles, ReadAsImageMagickReadsThem) {
  struct Case {
    const char* file;
    const char* reference;  // ImageMagick reads this one
    TKind kind = RGBA;
    double gain = 0;  // 32-bit: the float gain over the 16-bit reference
  } const cases[] = {
      {"rgb8_rle.psd", "rgb8_rle.psd"},  // with ImageMagick's layer section
      {"rgb8_raw.psd", "rgb8_raw.psd"},
      {"rgba8_rle.psd", "rgba8_rle.psd"},  // partly transparent: stored colours kept
      {"rgb16_rle.psd", "rgb16_rle.psd"},
      {"rgba16_raw.psd", "rgba16_raw.psd"},
      {"rgba16_rle.psd", "rgba16_rle.psd"},
      {"grey8.psd", "grey8.psd"},
      // ImageMagick 6.9.11 reads the alpha of its own grey composites as 255
      // from the sixth pixel on: the grey files are compared with the PNG it
      // wrote of the same picture.
      {"greya8.psd", "greya8.png"},  // grey, then alpha
      {"greya16.psd", "greya16.png"},
      {"cmyk8.psd", "cmyk8.psd", CMYK},
      {"cmyka16.psd", "cmyka16.psd", CMYK},
      {"rgba16_rle.psb", "rgba16_rle.psb"},  // large document: 4-byte row counts
      {"rgb8_raw.psb", "rgb8_raw.psb"},
      {"greya8_rle.psb", "greya8.png"},
      {"rgb8_zip.psd", "rgb8_rle.psd"},        // zip, one stream
      {"rgba8_zippred.psd", "rgba8_rle.psd"},  // zip with prediction
      {"rgba16_zippred.psd", "rgba16_rle.psd"},
      {"rgba16_zippred.psb", "rgba16_rle.psb"},
      {"greya8_zip_per_channel.psd", "greya8.png"},  // a stream per channel
      {"rgba32_raw.psd", "rgba16_rle.psd", Float, 4.0},
      {"rgba32_zippred.psd", "rgba16_rle.psd", Float, 4.0},
      {"greya32_zip.psd", "greya16.png", Float, 2.0},
      // Photoshop's 32-bit documents carry colour-mode data.
      {"rgba32_colour_mode_data.psd", "rgba16_rle.psd", Float, 4.0},
      {"greya32_colour_mode_data.psd", "greya16.png", Float, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const QString reference = QString::fromLatin1(c.reference);
    const Bytes expected = Expected(reference, c.kind, c.gain);
    ASSERT_EQ(expected.size(), size_t(9 * 6 * 4)) << "ImageMagick's convert is needed";
    TBitmap bitmap;
    ASSERT_TRUE(LoadPSD(kDir + QString::fromLatin1(c.file), bitmap));
    ASSERT_EQ(bitmap.Width(), 9);
    ASSERT_EQ(bitmap.Height(), 6);
    const Bytes ours = OrbelRGBA(bitmap);
    for (size_t i = 0; i < ours.size(); ++i)
      ASSERT_EQ(int(ours[i]), int(expected[i])) << "pixel " << i / 4 << " byte " << i % 4;
  }
}
