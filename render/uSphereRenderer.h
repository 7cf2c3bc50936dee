#pragma once
// Draws the textured sphere with the current GL context: used by the window's
// viewport and by off-screen renders alike. GL objects are created and freed
// only with the context current (Initialize / Release).

#include "uPanoMetadata.h"
#include "uSphere.h"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QVector4D>

#include <array>
#include <memory>
#include <vector>

class TTextureUploader;

class TSphereRenderer : protected QOpenGLExtraFunctions {
 public:
  // A tile of the picture: the texels of [X0, X1) x [Y0, Y1) with a border
  // from the neighbours, so filtering across tile edges stays seamless.
  struct TTile {
    int X0, Y0, X1, Y1;  // the part this tile draws, in picture pixels
    int TexX, TexY, TexWidth, TexHeight;  // the texels its texture holds
  };
  // Splits a picture so that no texture side exceeds maxTextureSize.
  static std::vector<TTile> PlanTiles(int width, int height, int maxTextureSize);

  TSphereRenderer();
  ~TSphereRenderer();

  // maxTextureSize > 0 lowers the driver's limit (tests use it to force tiles).
  void Initialize(const TSphereMesh& mesh, int maxTextureSize = 0);
  void Release();
  bool IsInitialized() const { return FPrograms[0].Program != nullptr; }

  // Records the picture; it is uploaded by the next Render, which then lets
  // go of it, so the owner can write its next frame into the same pixels
  // without a copy. A new context needs the picture given again.
  void SetPicture(const QImage& picture);
  // Allocates the textures for a picture of this size ahead of it, while it
  // is still being decoded elsewhere; the next SetPicture of that size fills
  // them instead of allocating. The picture shown meanwhile stays drawable.
  void Reserve(const QSize& size);
  bool HasReservation() const { return !FReservedTextures.empty(); }
  // Where on the sphere the picture lies and which part of it is drawn
  // there; the rest of the sphere is black. Kept across pictures (a movie's
  // frames) and contexts. A layout that cannot be drawn (not finite, empty,
  // outside 0..1) draws as the full one, and the full one draws exactly as
  // without a layout.
  void SetLayout(const TPanoLayout& layout);
  const TPanoLayout& Layout() const { return FLayout; }
  static bool IsDrawable(const TPanoLayout& layout);
  // Whether the picture goes all the way round, so its edges meet.
  static bool WrapsAround(const TPanoLayout& layout);
  // Whether the part drawn meets more of the picture (a stereo frame's other eye).
  static bool HasInnerEdges(const TPanoLayout& layout);
  int MaxTextureSize() const { return FMaxTextureSize; }
  // Clears to black and draws the sphere into the bound framebuffer: as the
  // mesh seen through mvp, or by the per-pixel ray pass (any lens, see uLens.h).
  void Render(const QSize& pixelSize, const QMatrix4x4& mvp);
  void Render(const QSize& pixelSize, const TRayPass& rays);

  // With deferred mipmaps a new picture is first drawn from its full-size
  // texture alone, so a large one reaches the screen sooner and a playing
  // movie does not rebuild the chain for every frame; once no new picture has
  // come for kSettleMs the next Render builds the chain. The owner schedules
  // that Render while MipmapsPending(). Without, every upload builds it.
  static constexpr int kSettleMs = 120;
  void SetDeferMipmaps(bool defer) { FDeferMipmaps = defer; }
  // While in motion (a playing movie) no chain is built however slowly the
  // frames come: a machine that falls behind must not spend more time per
  // frame. When the motion ends the settle rule builds it once.
  void SetInMotion(bool inMotion);
  bool InMotion() const { return FInMotion; }
  bool MipmapsPending() const { return FMipmapsPending; }

  // With an uploader that runs, pictures and mip chains are made on its
  // thread and the textures shown are swapped for a finished set in one
  // Render; until then the previous ones are drawn. Without, all happens in
  // Render. The owner redraws on the uploader's ResultsReady.
  void SetUploader(TTextureUploader* uploader) { FUploader = uploader; }
  // A picture not yet shown, or a mip chain due or on its way: the next
  // Render or the uploader has work.
  bool UploadPending() const {
    return FDirty || FAwaitedGeneration != 0 || FMipmapsRequested || MipmapsDue();
  }

  int TileCount() const { return static_cast<int>(FTiles.size()); }
  // Pictures put on screen; those uploaded by Render itself, on this thread.
  int UploadCount() const { return FUploadCount; }
  int OwnUploadCount() const { return FOwnUploadCount; }

  // The texture work, with the functions of whichever context is current.
  // With picture, each texture is made holding its tile's texels (the unpack
  // row length set for picture); without, empty.
  static std::vector<GLuint> AllocateTextures(QOpenGLExtraFunctions& gl, const std::vector<TTile>& tiles,
                                              const QImage* picture = nullptr);
  // Writes picture into textures, which have its layout.
  static void Fill(QOpenGLExtraFunctions& gl, const std::vector<TTile>& tiles, const std::vector<GLuint>& textures,
                   const QImage& picture);
  static bool SameLayout(const std::vector<TTile>& a, const std::vector<TTile>& b);
  // Wrap and filters of a texture just made (bound), before any mip chain.
  static void SetNewTextureSampling(QOpenGLExtraFunctions& gl, size_t tileCount);
  // The picture in a format the textures take without conversion.
  static QImage Uploadable(const QImage& picture);

 private:
  // A deferred chain whose picture has rested long enough, out of motion.
  bool MipmapsDue() const {
    return FMipmapsPending && !FInMotion && FSinceUpload.isValid() && FSinceUpload.elapsed() >= kSettleMs;
  }
  struct TProgram {
    std::unique_ptr<QOpenGLShaderProgram> Program;
    int Mvp = -1, TileRect = -1, TexWindow = -1;  // uniform locations, found once after linking
    int Shift = -1, Place = -1, Part = -1, Inner = -1, Texels = -1, Wrap = -1;  // the cropped variants
    int Turn = -1, Eye = -1, Centre = -1, Weight = -1, Focal = -1;  // the ray pass
  };
  // Where a tile's fragments lie and how its texels map, in picture coordinates.
  struct TTileWindow {
    QVector4D Rect, Window;  // the shader's uTileRect, uTexWindow
  };
  static std::vector<TTileWindow> TileWindows(const std::vector<TTile>& tiles, const QSize& picture);

  // The shader's variants besides the tiled one: the untagged drawing, a
  // part, and a part whose edges must keep their distance from the rest.
  enum class TVariant : uint8_t { Full, Cropped, CroppedInnerEdges };
  const TProgram& ProgramFor(bool tiled, TVariant variant, bool rays);  // built on first use
  TProgram BuildProgram(bool tiled, TVariant variant, bool rays);
  // Uploads what is due; false when there is nothing to draw.
  bool BeginFrame(const QSize& pixelSize);
  // The program for the picture's tiles and layout, bound with its layout set.
  const TProgram& BindProgram(bool rays);
  // One draw per tile: the mesh's indexCount indices, or the ray pass's triangle at 0.
  void DrawTiles(const TProgram& shader, int indexCount);
  void SetLayoutUniforms(const TProgram& shader);
  void Upload();
  void BuildMipmaps();
  void SetMinFilter(GLint filter);
  void DeleteTextures();
  void DropReservation();
  static const uchar* TileTexels(const QImage& picture, const TTile& tile);
  // Takes the uploader's finished work into use (GUI context current).
  void TakeUploads();
  // Draws from these textures from now on, the uploader's set of the
  // picture of this generation; its mip chain built, or still to come.
  void ShowSet(std::vector<TTile>&& tiles, std::vector<GLuint>&& textures, const QSize& pictureSize,
               quint64 generation, bool mipmapped);

  // shaders
  std::array<TProgram, 12> FPrograms;  // by variant, one texture or one pass per tile, mesh or rays
  // buffers
  QOpenGLVertexArrayObject FVao;
  QOpenGLVertexArrayObject FRayVao;  // empty: the ray pass has no vertex data
  GLuint FRaySampler = 0;
  QOpenGLBuffer FVertices{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer FIndices{QOpenGLBuffer::IndexBuffer};
  int FIndexCount = 0;
  // textures
  std::vector<TTile> FTiles;
  std::vector<GLuint> FTextures;
  std::vector<TTileWindow> FTileWindows;  // per tile when there are several
  std::vector<TTile> FReservedTiles;  // allocated, not yet filled
  std::vector<GLuint> FReservedTextures;
  QImage FPicture;  // until it is uploaded
  QSize FTextureSize;  // of the picture the textures hold
  TPanoLayout FLayout;
  GLint FWrapS = 0;  // of the single texture
  bool FDirty = false;
  int FMaxTextureSize = 0;
  float FMaxAnisotropy = 0;
  int FUploadCount = 0;
  QElapsedTimer FSinceUpload;  // invalid until the first upload
  bool FMipmapsPending = false;
  bool FMipmapped = false;  // FTextures sample their mip chain
  bool FDeferMipmaps = false;
  bool FInMotion = false;
  int FOwnUploadCount = 0;
  // with an uploader
  TTextureUploader* FUploader = nullptr;
  quint64 FShownGeneration = 0;  // of FTextures
  quint64 FAwaitedGeneration = 0;  // the newest picture asked for, 0 once shown
  QSize FAwaitedSize;
  bool FMipmapsRequested = false;
};
