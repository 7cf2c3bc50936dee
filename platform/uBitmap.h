#pragma once
// The framework bitmap: a QImage in Format_ARGB32, which in memory is exactly
// the shared pixel layout (B, G, R, A, not premultiplied, rows top first).
// Every change notifies the listeners, so the sphere's texture re-uploads.

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

using TAlphaColor = uint32_t;  // $AARRGGBB

enum class TMapAccess { Read, Write, ReadWrite };

struct TBitmapData {
  uint8_t* Data = nullptr;
  int Pitch = 0;  // bytes from one row to the next
  int Width = 0;
  int Height = 0;
  TMapAccess Access = TMapAccess::Read;

  uint8_t* GetScanline(int y) const { return Data + static_cast<ptrdiff_t>(y) * Pitch; }
};

class TBitmap {
 public:
  using Listener = std::function<void()>;

  TBitmap() = default;
  TBitmap(int width, int height);
  virtual ~TBitmap() = default;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return FImage.width(); }
  int Height() const { return FImage.height(); }
  bool IsEmpty() const { return FImage.isNull(); }

  // Throws std::bad_alloc when the pixels cannot be had; new pixels are
  // transparent black. Sizes of 0 make an empty bitmap.
  void SetSize(int width, int height);
  void Clear(TAlphaColor color);

  // Write access marks the bitmap changed at Unmap.
  bool Map(TMapAccess access, TBitmapData& data);
  void Unmap(TBitmapData& data);

  // Copies size and pixels as a value: the pixels stay shared until either
  // bitmap is mapped for writing, which detaches it.
  void Assign(const TBitmap& source);

  // Decoding by content (JPEG, PNG, BMP through Qt's codecs); false leaves
  // the bitmap as it was.
  bool LoadFromFile(const QString& fileName);
  bool LoadFromData(const QByteArray& data);
  // Through WriteImageFile below; quality 0..100 or -1.
  bool SaveToFile(const QString& fileName, int quality = -1) const;

  // Turns the picture by the angle in degrees, clockwise, about its centre.
  void Rotate(float degrees);

  const QImage& Image() const { return FImage; }
  // Takes the picture in the shared layout (converted if needed).
  void SetImage(QImage image);

  int AddChangeListener(Listener listener);
  void RemoveChangeListener(int id);
  // Tells the listeners about a change made through Map/Unmap elsewhere.
  void Changed();

 private:
  QImage FImage;
  std::vector<std::pair<int, Listener>> FListeners;
  int FNextListenerId = 1;
};

// Writes a file of a format the table has Qt write (.jpg, .jpeg, .png, .bmp)
// through SaveFileAtomically: complete or not at all. Formats that keep no
// alpha get the colour as stored, opaque, read from the same pixels (no copy
// of the picture). quality 0..100 for JPEG, -1 the codec's default. False
// with the reason in error.
bool WriteImageFile(const QString& fileName, const QImage& image, int quality, QString& error);
