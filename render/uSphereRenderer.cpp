#include "uSphereRenderer.h"

#include "uTextureUploader.h"

#include <QFile>
#include <QOpenGLContext>
#include <QVector2D>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// GL_EXT_texture_filter_anisotropic / GL 4.6 names.
constexpr GLenum kTextureMaxAnisotropy = 0x84FE;
constexpr GLenum kMaxTextureMaxAnisotropy = 0x84FF;

// Texels shared with the neighbouring tile on each side; enough for the
// first mip levels to filter across the edge.
constexpr int kTileBorder = 16;

QByteArray ShaderSource(const QString& name, bool tiled, bool cropped, bool innerEdges, bool rays) {
  QFile file(QStringLiteral(":/shaders/") + name);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Missing shader " + name.toStdString());
  const bool gles = QOpenGLContext::currentContext()->isOpenGLES();
  QByteArray source = gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
  if (tiled) source += "#define TILED 1\n";
  if (cropped) source += "#define CROPPED 1\n";
  if (innerEdges) source += "#define INNER_EDGES 1\n";
  if (rays) source += "#define RAY 1\n";
  return source + file.readAll();
}

}  // namespace

std::vector<TSphereRenderer::TTile> TSphereRenderer::PlanTiles(int width, int height, int maxTextureSize) {
  std::vector<TTile> tiles;
  if (width <= 0 || height <= 0 || maxTextureSize <= 0) return tiles;
  if (width <= maxTextureSize && height <= maxTextureSize) {
    tiles.push_back({0, 0, width, height, 0, 0, width, height});
    return tiles;
  }
  const int border = std::min(kTileBorder, maxTextureSize / 4);
  const int step = maxTextureSize - 2 * border;
  auto spans = [&](int length) {
    std::vector<std::pair<int, int>> result;  // drawn part [a, b)
    if (length <= maxTextureSize) return std::vector<std::pair<int, int>>{{0, length}};
    for (int a = 0; a < length; a += step) result.emplace_back(a, std::min(length, a + step));
    return result;
  };
  const auto columns = spans(width);
  const auto rows = spans(height);
  for (const auto& [y0, y1] : rows) {
    const int ty0 = std::max(0, y0 - border), ty1 = std::min(height, y1 + border);
    for (const auto& [x0, x1] : columns) {
      const int tx0 = std::max(0, x0 - border), tx1 = std::min(width, x1 + border);
      tiles.push_back({x0, y0, x1, y1, tx0, ty0, tx1 - tx0, ty1 - ty0});
    }
  }
  return tiles;
}

TSphereRenderer::TSphereRenderer() = default;

TSphereRenderer::~TSphereRenderer() = default;

void TSphereRenderer::Initialize(const TSphereMesh& mesh, int maxTextureSize) {
  initializeOpenGLFunctions();
  GLint driverLimit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverLimit);
  FMaxTextureSize = maxTextureSize > 0 ? std::min(maxTextureSize, static_cast<int>(driverLimit)) : driverLimit;
  const QOpenGLContext* context = QOpenGLContext::currentContext();
  if (context->hasExtension("GL_EXT_texture_filter_anisotropic") ||
      context->hasExtension("GL_ARB_texture_filter_anisotropic"))
    glGetFloatv(kMaxTextureMaxAnisotropy, &FMaxAnisotropy);

  // The untagged drawing's two now; the cropped ones when first used.
  for (bool tiled : {false, true}) ProgramFor(tiled, TVariant::Full, false);
  FRayVao.create();  // the ray pass draws one triangle from gl_VertexID alone
  glGenSamplers(1, &FRaySampler);

  FVao.create();
  QOpenGLVertexArrayObject::Binder binder(&FVao);
  FVertices.create();
  FVertices.bind();
  FVertices.allocate(mesh.Vertices.data(), static_cast<int>(mesh.Vertices.size() * sizeof(TSphereVertex)));
  FIndices.create();
  FIndices.bind();
  FIndices.allocate(mesh.Indices.data(), static_cast<int>(mesh.Indices.size() * sizeof(uint16_t)));
  FIndexCount = static_cast<int>(mesh.Indices.size());
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(TSphereVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(TSphereVertex),
                        reinterpret_cast<const void*>(offsetof(TSphereVertex, U)));
  FDirty = !FPicture.isNull();
}

const TSphereRenderer::TProgram& TSphereRenderer::ProgramFor(bool tiled, TVariant variant, bool rays) {
  TProgram& program = FPrograms[(static_cast<size_t>(variant) * 2 + tiled) * 2 + rays];
  if (!program.Program) program = BuildProgram(tiled, variant, rays);
  return program;
}

TSphereRenderer::TProgram TSphereRenderer::BuildProgram(bool tiled, TVariant variant, bool rays) {
  const bool cropped = variant != TVariant::Full, innerEdges = variant == TVariant::CroppedInnerEdges;
  TProgram result;
  result.Program = std::make_unique<QOpenGLShaderProgram>();
  QOpenGLShaderProgram& program = *result.Program;
  const QString vertex = rays ? QStringLiteral("ray.vert") : QStringLiteral("sphere.vert");
  if (!program.addShaderFromSourceCode(QOpenGLShader::Vertex, ShaderSource(vertex, tiled, cropped, innerEdges, rays)) ||
      !program.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                       ShaderSource(QStringLiteral("sphere.frag"), tiled, cropped, innerEdges, rays)) ||
      !program.link())
    throw std::runtime_error("The sphere shader does not build: " + program.log().toStdString());
  program.bind();
  program.setUniformValue("uTexture", 0);
  result.Mvp = program.uniformLocation("uMvp");
  result.TileRect = program.uniformLocation("uTileRect");  // -1 untiled: setting it is a no-op
  result.TexWindow = program.uniformLocation("uTexWindow");
  result.Shift = program.uniformLocation("uShift");
  result.Place = program.uniformLocation("uPlace");
  result.Part = program.uniformLocation("uPart");
  result.Inner = program.uniformLocation("uInner");
  result.Texels = program.uniformLocation("uTexels");
  result.Wrap = program.uniformLocation("uWrap");
  result.Turn = program.uniformLocation("uTurn");
  result.Eye = program.uniformLocation("uEye");
  result.Centre = program.uniformLocation("uCentre");
  result.Weight = program.uniformLocation("uWeight");
  result.Focal = program.uniformLocation("uFocal");
  return result;
}

void TSphereRenderer::Release() {
  DeleteTextures();
  // The uploader's work for this context is lost with it.
  FShownGeneration = FAwaitedGeneration = 0;
  FMipmapsRequested = false;
  DropReservation();
  FVao.destroy();
  FRayVao.destroy();
  if (FRaySampler != 0) glDeleteSamplers(1, &FRaySampler);
  FRaySampler = 0;
  FVertices.destroy();
  FIndices.destroy();
  FPrograms = {};
}

void TSphereRenderer::DeleteTextures() {
  if (!FTextures.empty()) glDeleteTextures(static_cast<GLsizei>(FTextures.size()), FTextures.data());
  FTextures.clear();
  FTiles.clear();
  FTileWindows.clear();
  FWrapS = 0;
  FMipmapped = false;
  FMipmapsPending = false;
}

void TSphereRenderer::SetNewTextureSampling(QOpenGLExtraFunctions& gl, size_t tileCount) {
  // One texture wraps around the seam; tiles clamp, their borders do the filtering.
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, tileCount == 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);  // no mip chain yet
}

bool TSphereRenderer::SameLayout(const std::vector<TTile>& a, const std::vector<TTile>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TTile& s, const TTile& t) {
    return s.TexWidth == t.TexWidth && s.TexHeight == t.TexHeight && s.TexX == t.TexX && s.TexY == t.TexY;
  });
}

std::vector<GLuint> TSphereRenderer::AllocateTextures(QOpenGLExtraFunctions& gl, const std::vector<TTile>& tiles,
                                                      const QImage* picture) {
  std::vector<GLuint> textures(tiles.size());
  if (textures.empty()) return textures;
  gl.glGenTextures(static_cast<GLsizei>(textures.size()), textures.data());
  for (size_t i = 0; i < tiles.size(); ++i) {
    gl.glBindTexture(GL_TEXTURE_2D, textures[i]);
    const uchar* first = picture ? TileTexels(*picture, tiles[i]) : nullptr;
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tiles[i].TexWidth, tiles[i].TexHeight, 0, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, first);
    SetNewTextureSampling(gl, tiles.size());
  }
  return textures;
}

bool TSphereRenderer::WrapsAround(const TPanoLayout& layout) {
  return layout.U1 - layout.U0 >= 1 - 1e-9 && layout.S0 == 0 && layout.S1 == 1;
}

bool TSphereRenderer::HasInnerEdges(const TPanoLayout& layout) {
  return (!WrapsAround(layout) && (layout.S0 > 0 || layout.S1 < 1)) || layout.T0 > 0 || layout.T1 < 1;
}

bool TSphereRenderer::IsDrawable(const TPanoLayout& layout) {
  for (double value : {layout.U0, layout.V0, layout.U1, layout.V1, layout.S0, layout.T0, layout.S1, layout.T1})
    if (!std::isfinite(value)) return false;
  // Spans the shader scales by must not be empty; the area wraps the seam at most once.
  return layout.U0 >= 0 && layout.U0 < 1 && layout.U1 > layout.U0 && layout.U1 <= layout.U0 + 1 &&
         layout.V0 >= 0 && layout.V1 > layout.V0 && layout.V1 <= 1 && layout.S0 >= 0 && layout.S1 > layout.S0 &&
         layout.S1 <= 1 && layout.T0 >= 0 && layout.T1 > layout.T0 && layout.T1 <= 1;
}

void TSphereRenderer::SetLayout(const TPanoLayout& layout) { FLayout = IsDrawable(layout) ? layout : TPanoLayout{}; }

void TSphereRenderer::SetLayoutUniforms(const TProgram& shader) {
  QOpenGLShaderProgram& program = *shader.Program;
  const TPanoLayout& l = FLayout;
  const bool round = WrapsAround(l);
  // The divisions happen here, on spans IsDrawable keeps from being empty.
  const double across = (l.S1 - l.S0) / (l.U1 - l.U0), down = (l.T1 - l.T0) / (l.V1 - l.V0);
  // The shift's step goes to the middle of the black gap between the area's
  // ends; an area that goes round has no gap and needs no shift, its
  // picture coordinates running on past its edge.
  const double gapMiddle = (l.U1 + l.U0 + 1) / 2;
  const float shift = !round && gapMiddle > 1 ? static_cast<float>(gapMiddle - 1) : -1.0f;
  const auto f = [](double value) { return static_cast<float>(value); };
  program.setUniformValue(shader.Shift, shift);
  program.setUniformValue(shader.Place,
                          QVector4D(f(l.S0 - l.U0 * across), f(l.T0 - l.V0 * down), f(across), f(down)));
  // The sphere shows the part exactly where its picture coordinates lie within it.
  program.setUniformValue(shader.Part, round ? QVector4D(-1e6f, f(l.T0), 1e6f, f(l.T1))
                                             : QVector4D(f(l.S0), f(l.T0), f(l.S1), f(l.T1)));
  // The picture's own edges clamp in the sampler; edges inside it keep their distance.
  const auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
  program.setUniformValue(shader.Inner,
                          QVector4D(flag(!round && l.S0 > 0), flag(l.T0 > 0), flag(!round && l.S1 < 1), flag(l.T1 < 1)));
  program.setUniformValue(shader.Texels, QVector2D(static_cast<float>(std::max(1, FTextureSize.width())),
                                                   static_cast<float>(std::max(1, FTextureSize.height()))));
  program.setUniformValue(shader.Wrap, round && l.S0 - l.U0 * across < 0 ? 1.0f : 0.0f);
}

void TSphereRenderer::SetPicture(const QImage& picture) {
  FPicture = picture;  // implicitly shared: no copy of the pixels
  FDirty = true;
}

void TSphereRenderer::DropReservation() {
  if (!FReservedTextures.empty()) glDeleteTextures(static_cast<GLsizei>(FReservedTextures.size()), FReservedTextures.data());
  FReservedTextures.clear();
  FReservedTiles.clear();
}

void TSphereRenderer::Reserve(const QSize& size) {
  DropReservation();
  const std::vector<TTile> tiles = PlanTiles(size.width(), size.height(), FMaxTextureSize);
  if (tiles.empty() || SameLayout(tiles, FTiles)) return;  // the current textures take it
  FReservedTiles = tiles;
  FReservedTextures = AllocateTextures(*this, tiles);
}

const uchar* TSphereRenderer::TileTexels(const QImage& picture, const TTile& tile) {
  return picture.constScanLine(tile.TexY) + static_cast<ptrdiff_t>(tile.TexX) * 4;
}

void TSphereRenderer::Fill(QOpenGLExtraFunctions& gl, const std::vector<TTile>& tiles,
                           const std::vector<GLuint>& textures, const QImage& picture) {
  for (size_t i = 0; i < tiles.size(); ++i) {
    const TTile& tile = tiles[i];
    gl.glBindTexture(GL_TEXTURE_2D, textures[i]);
    // Memory order B, G, R, A: BGRA as 8_8_8_8_REV words, the drivers' copy-only path.
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tile.TexWidth, tile.TexHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                       TileTexels(picture, tile));
  }
}

QImage TSphereRenderer::Uploadable(const QImage& picture) {
  return picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32
             ? picture
             : picture.convertToFormat(QImage::Format_ARGB32);
}

void TSphereRenderer::Upload() {
  FDirty = false;
  if (FUploader && FUploader->IsRunning()) {
    // Made ahead (a neighbour the user stepped to): shown in this frame.
    if (std::optional<TTextureUploader::TTextureSet> set = FUploader->TakePrepared(FPicture, FMaxTextureSize)) {
      FPicture = QImage();
      DropReservation();
      FAwaitedGeneration = 0;
      ShowSet(std::move(set->Tiles), std::move(set->Textures), set->PictureSize, set->Generation, true);
      return;
    }
    // Drawn as it is until the uploader has the new set ready.
    FAwaitedGeneration = FUploader->Upload(FPicture, FMaxTextureSize);
    FAwaitedSize = FPicture.size();
    FPicture = QImage();
    DropReservation();
    return;
  }
  const std::vector<TTile> tiles = PlanTiles(FPicture.width(), FPicture.height(), FMaxTextureSize);
  const bool sameLayout = SameLayout(tiles, FTiles);
  if (!sameLayout) DeleteTextures();
  FTextureSize = FPicture.size();
  if (tiles.empty()) {
    DropReservation();
    return;
  }
  const QImage picture = Uploadable(FPicture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(picture.bytesPerLine() / 4));
  if (!sameLayout) {
    FTiles = tiles;
    FTileWindows = TileWindows(FTiles, FPicture.size());
    FWrapS = 0;  // new textures: set by the next Render
    if (SameLayout(tiles, FReservedTiles)) {
      FTextures = std::move(FReservedTextures);
      FReservedTextures.clear();
      Fill(*this, FTiles, FTextures, picture);
    } else {
      // Made holding their texels: made empty and filled after, they cost a
      // software GL about twice as much (the first frame of a 4K movie).
      FTextures = AllocateTextures(*this, tiles, &picture);
    }
  } else {
    Fill(*this, FTiles, FTextures, picture);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  DropReservation();  // another picture came first (the reserved one failed to decode)
  ++FUploadCount;
  ++FOwnUploadCount;
  FPicture = QImage();

  FSinceUpload.start();
  if (FDeferMipmaps) {
    // The old chain shows the previous picture: sample the new one alone until it is rebuilt.
    if (FMipmapped) SetMinFilter(GL_LINEAR);
    FMipmapsPending = true;
  } else {
    BuildMipmaps();
  }
}

void TSphereRenderer::SetInMotion(bool inMotion) {
  if (inMotion == FInMotion) return;
  FInMotion = inMotion;
  // The last picture rests from now on.
  if (!inMotion) FSinceUpload.start();
}

void TSphereRenderer::BuildMipmaps() {
  if (FUploader && FUploader->IsRunning() && FShownGeneration != 0) {
    // A newer picture is on its way: the chain would be for one about to go.
    if (FAwaitedGeneration != 0) return;
    if (!FMipmapsRequested) FUploader->BuildMipmaps({FShownGeneration, {}, FTiles, FTextures});
    FMipmapsRequested = true;
    return;
  }
  for (GLuint texture : FTextures) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glGenerateMipmap(GL_TEXTURE_2D);
  }
  SetMinFilter(GL_LINEAR_MIPMAP_LINEAR);
  FMipmapsPending = false;
}

std::vector<TSphereRenderer::TTileWindow> TSphereRenderer::TileWindows(const std::vector<TTile>& tiles,
                                                                       const QSize& picture) {
  std::vector<TTileWindow> windows;
  if (tiles.size() < 2) return windows;  // one texture needs no window
  const float width = static_cast<float>(picture.width()), height = static_cast<float>(picture.height());
  for (const TTile& tile : tiles) {
    // Edge tiles reach past 0 and 1 so no fragment falls between tiles.
    const float u0 = tile.X0 == 0 ? -1.0f : tile.X0 / width, u1 = tile.X1 == picture.width() ? 2.0f : tile.X1 / width;
    const float v0 = tile.Y0 == 0 ? -1.0f : tile.Y0 / height, v1 = tile.Y1 == picture.height() ? 2.0f : tile.Y1 / height;
    windows.push_back({QVector4D(u0, v0, u1, v1), QVector4D(tile.TexX / width, tile.TexY / height,
                                                            width / tile.TexWidth, height / tile.TexHeight)});
  }
  return windows;
}

void TSphereRenderer::SetMinFilter(GLint filter) {
  // Anisotropic filtering works on the mip chain: without one it only costs.
  const float anisotropy = filter == GL_LINEAR ? 1.0f : std::min(FMaxAnisotropy, 16.0f);
  for (GLuint texture : FTextures) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    if (FMaxAnisotropy > 1) glTexParameterf(GL_TEXTURE_2D, kTextureMaxAnisotropy, anisotropy);
  }
  FMipmapped = filter != GL_LINEAR;
}

void TSphereRenderer::TakeUploads() {
  for (TTextureUploader::TResult& result : FUploader->TakeResults()) {
    TTextureUploader::TTextureSet& set = result.Set;
    if (result.Mipmaps) {
      // Built for the set still shown: sample its chain.
      if (set.Generation == FShownGeneration && set.Textures == FTextures) {
        SetMinFilter(GL_LINEAR_MIPMAP_LINEAR);
        FMipmapsPending = FMipmapsRequested = false;
      }
      continue;
    }
    // A newer picture of another size voids this one; frames of one size are
    // shown as they come, so a playing movie keeps moving.
    const bool current = set.Generation == FAwaitedGeneration;
    if (set.Generation <= FShownGeneration || (!current && set.PictureSize != FAwaitedSize)) {
      if (!set.Textures.empty()) glDeleteTextures(static_cast<GLsizei>(set.Textures.size()), set.Textures.data());
      continue;
    }
    if (current) FAwaitedGeneration = 0;
    ShowSet(std::move(set.Tiles), std::move(set.Textures), set.PictureSize, set.Generation, false);
  }
}

void TSphereRenderer::ShowSet(std::vector<TTile>&& tiles, std::vector<GLuint>&& textures, const QSize& pictureSize,
                              quint64 generation, bool mipmapped) {
  // The old set goes back once this context has drawn the last of it.
  if (!FTextures.empty()) {
    FUploader->Recycle({FShownGeneration, {}, std::move(FTiles), std::move(FTextures)},
                       glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    glFlush();  // the fence reaches the driver before the worker waits on it
  }
  FTiles = std::move(tiles);
  FTextures = std::move(textures);
  FTileWindows = TileWindows(FTiles, pictureSize);
  FTextureSize = pictureSize;
  FWrapS = 0;  // the set's own wrap mode is unknown: set by this Render
  FShownGeneration = generation;
  FMipmapsRequested = false;
  ++FUploadCount;
  FSinceUpload.start();
  if (mipmapped) {
    SetMinFilter(GL_LINEAR_MIPMAP_LINEAR);
    FMipmapsPending = false;
    return;
  }
  // A recycled set may hold an old chain: sample the new picture alone.
  SetMinFilter(GL_LINEAR);
  if (FDeferMipmaps)
    FMipmapsPending = !FTextures.empty();
  else
    BuildMipmaps();
}

bool TSphereRenderer::BeginFrame(const QSize& pixelSize) {
  glViewport(0, 0, pixelSize.width(), pixelSize.height());
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!IsInitialized()) return false;
  if (FUploader) TakeUploads();
  if (FDirty)
    Upload();
  else if (MipmapsDue())
    BuildMipmaps();
  return !FTiles.empty();
}

void TSphereRenderer::Render(const QSize& pixelSize, const QMatrix4x4& mvp) {
  if (!BeginFrame(pixelSize)) return;
  // Seen from inside, the triangles run clockwise on the screen: those are
  // the front faces, the outside is culled.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  QOpenGLVertexArrayObject::Binder binder(&FVao);
  const TProgram& shader = BindProgram(false);
  shader.Program->setUniformValue(shader.Mvp, mvp);
  DrawTiles(shader, FIndexCount);
}

void TSphereRenderer::Render(const QSize& pixelSize, const TRayPass& rays) {
  if (!BeginFrame(pixelSize)) return;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  QOpenGLVertexArrayObject::Binder binder(&FRayVao);
  const TProgram& shader = BindProgram(true);
  QOpenGLShaderProgram& program = *shader.Program;
  program.setUniformValue(shader.Turn, rays.Turn);
  program.setUniformValue(shader.Eye, rays.Eye);
  program.setUniformValue(shader.Centre, QVector2D(static_cast<float>(pixelSize.width()) / 2,
                                                   static_cast<float>(pixelSize.height()) / 2));
  program.setUniformValue(shader.Weight, rays.Weight);
  program.setUniformValue(shader.Focal, rays.Focal);
  // The pass gives its own gradients: sampled as the textures are set,
  // without anisotropy (Mesa's software sampler misplaces anisotropic probes
  // taken with given gradients).
  glSamplerParameteri(FRaySampler, GL_TEXTURE_WRAP_S, FTiles.size() == 1 ? FWrapS : GL_CLAMP_TO_EDGE);
  glSamplerParameteri(FRaySampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(FRaySampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(FRaySampler, GL_TEXTURE_MIN_FILTER, FMipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glBindSampler(0, FRaySampler);
  DrawTiles(shader, 0);
  glBindSampler(0, 0);
}

const TSphereRenderer::TProgram& TSphereRenderer::BindProgram(bool rays) {
  glActiveTexture(GL_TEXTURE0);
  const bool cropped = !FLayout.IsFull();
  const TProgram& shader = ProgramFor(FTiles.size() > 1,
                                      !cropped                 ? TVariant::Full
                                      : HasInnerEdges(FLayout) ? TVariant::CroppedInnerEdges
                                                               : TVariant::Cropped,
                                      rays);
  shader.Program->bind();
  if (cropped) SetLayoutUniforms(shader);
  if (FTiles.size() == 1) {
    // One texture repeats across the seam; a part that does not go round
    // clamps, or the coarser mip levels would blend its far edge in.
    const GLint wrapS = WrapsAround(FLayout) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    if (wrapS != FWrapS) {
      glBindTexture(GL_TEXTURE_2D, FTextures[0]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
      FWrapS = wrapS;
    }
  }
  return shader;
}

void TSphereRenderer::DrawTiles(const TProgram& shader, int indexCount) {
  QOpenGLShaderProgram& program = *shader.Program;
  for (size_t i = 0; i < FTiles.size(); ++i) {
    if (!FTileWindows.empty()) {
      program.setUniformValue(shader.TileRect, FTileWindows[i].Rect);
      program.setUniformValue(shader.TexWindow, FTileWindows[i].Window);
    }
    glBindTexture(GL_TEXTURE_2D, FTextures[i]);
    if (indexCount > 0)
      glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
    else
      glDrawArrays(GL_TRIANGLES, 0, 3);  // the ray pass: one triangle over the window
  }
  program.release();
}
