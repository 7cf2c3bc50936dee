// Draws Orbel's built-in pictures. Usage:
//   orbel_draw_resources OUTDIR [PREVIEWDIR]
// writes IMG_*.jpg / IMG_*.png into OUTDIR; with PREVIEWDIR also the start-up
// picture as the viewer shows it and the icons magnified, for a look by eye.
// Runs without a display (QT_QPA_PLATFORM=offscreen) and needs fonts-dejavu-core.

#include "uAppIcon.h"
#include "uDrawHelpers.h"
#include "uIcons.h"
#include "uPanorama.h"
#include "uSphereView.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>

namespace {

bool Save(const QImage& img, const QString& path, int quality = -1) {
  QImageWriter writer(path);
  if (quality >= 0) {
    writer.setQuality(quality);
    writer.setOptimizedWrite(true);
  }
  if (!writer.write(img)) {
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
  }
  return true;
}

// The icons at 3x over a dark, a mid and a bright background, as they will sit on panoramas.
QImage IconSheet(const std::vector<TNamedPicture>& icons) {
  constexpr int kScale = 3, kCell = kIconSize * kScale;
  const QColor backs[] = {QColor(20, 24, 34), QColor(110, 125, 140), QColor(235, 238, 242)};
  QImage sheet(kCell * static_cast<int>(icons.size()), kCell * 3, QImage::Format_RGB32);
  QPainter p(&sheet);
  for (int row = 0; row < 3; ++row) {
    p.setOpacity(1);
    p.fillRect(0, row * kCell, sheet.width(), kCell, backs[row]);
    for (size_t i = 0; i < icons.size(); ++i) {
      p.setOpacity(0.75);  // the hovered opacity of a picture button
      p.drawImage(QRect(static_cast<int>(i) * kCell, row * kCell, kCell, kCell), icons[i].Picture);
    }
  }
  return sheet;
}

// The start-up window as the user first sees it: the reset view with the
// bottom strip and the three picture buttons at their idle opacity.
QImage WindowMock(const QImage& panorama, const std::vector<TNamedPicture>& icons) {
  QImage window = RenderSphereView(panorama, {8, 0, 0}, 640, 320);
  QPainter p(&window);
  p.fillRect(0, 260, 640, 60, QColor(0, 0, 0, 0x22));
  int x = 230;
  for (const char* name : {"IMG_OPEN", "IMG_SNAPSHOT", "IMG_RESET"}) {
    for (const TNamedPicture& icon : icons)
      if (icon.Name == QLatin1String(name)) {
        p.setOpacity(0.5);
        p.drawImage(x, 260, icon.Picture);
      }
    x += 60;
  }
  return window;
}

bool WritePreviews(const QImage& panorama, const std::vector<TNamedPicture>& icons, const QDir& dir) {
  struct TShot {
    const char* Name;
    TSphereView View;
    int Width = 640, Height = 320;  // the window's client area at start-up
  };
  const TShot shots[] = {
      {"view-reset.png", {8, 0, 0}},
      {"view-reset-1280x720.png", {8, 0, 0}, 1280, 720},
      {"view-reset-yaw180.png", {8, 180, 0}},
      {"view-inside-yaw0.png", {1024, 0, 0}},
      {"view-inside-yaw90.png", {1024, 90, 0}},
      {"view-inside-up.png", {1024, 0, 80}},
      {"view-mid-yaw30.png", {32, 30, -10}},
  };
  bool ok = true;
  for (const TShot& shot : shots)
    ok &= Save(RenderSphereView(panorama, shot.View, shot.Width, shot.Height), dir.filePath(QString::fromLatin1(shot.Name)));
  ok &= Save(panorama.scaled(1024, 512, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
             dir.filePath(QStringLiteral("panorama-small.png")));
  ok &= Save(IconSheet(icons), dir.filePath(QStringLiteral("icons-3x.png")));
  ok &= Save(WindowMock(panorama, icons), dir.filePath(QStringLiteral("window-mock.png")));
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s OUTDIR [PREVIEWDIR]\n", argv[0]);
    return 2;
  }
  if (!LoadDejaVuFonts()) {
    std::fprintf(stderr, "DejaVu Sans not found: install fonts-dejavu-core\n");
    return 1;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) return 1;

  const QImage backdrop = DrawPanoramaBackdrop();
  const QImage panorama = DrawStartupPanorama();
  const std::vector<TNamedPicture> icons = DrawButtonIcons();
  bool ok = Save(panorama, out.filePath(QStringLiteral("IMG_STARTUP.jpg")), 90);
  for (const TNamedPicture& icon : icons) ok &= Save(icon.Picture, out.filePath(icon.Name + ".png"));
  ok &= Save(DrawAppIcon(backdrop), out.filePath(QStringLiteral("IMG_APPICON.png")));

  if (argc == 3) {
    const QDir previews(QString::fromLocal8Bit(argv[2]));
    ok &= previews.mkpath(QStringLiteral(".")) && WritePreviews(panorama, icons, previews);
  }
  return ok ? 0 : 1;
}
