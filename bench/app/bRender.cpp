// Frame time of the sphere view against one full-screen quad sampling a
// texture of the same size and filtering, in the same GL context; and of a
// cropped panorama's view against the full one's.
// Run under a display (xvfb-run); prints the ratio at the end.
#include "bPanorama.h"
#include "bRatioReporter.h"
#include "uApplication.h"
#include "uDecodeAhead.h"
#include "uDecoderClient.h"
#include "uOpenJob.h"
#include "uSphere.h"
#include "uSphereRenderer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QElapsedTimer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr QSize kViewport(1280, 720);

// The peer: the same texture drawn once over the whole viewport.
class TQuad : protected QOpenGLExtraFunctions {
 public:
  void Initialize(const QImage& picture) {
    initializeOpenGLFunctions();
    FProgram.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                     "#version 330 core\n"
                                     "out vec2 uv;\n"
                                     "void main() {\n"
                                     "  vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
                                     "  uv = p; gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
                                     "}\n");
    FProgram.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                     "#version 330 core\n"
                                     "in vec2 uv; uniform sampler2D t; out vec4 c;\n"
                                     "void main() { vec4 s = texture(t, uv); c = vec4(s.rgb * s.a, 1.0); }\n");
    if (!FProgram.link()) std::printf("quad shader: %s\n", qPrintable(FProgram.log()));
    FVao.create();
    glGenTextures(1, &FTexture);
    glBindTexture(GL_TEXTURE_2D, FTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width(), picture.height(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 picture.constBits());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLfloat anisotropy = 0;
    glGetFloatv(0x84FF, &anisotropy);
    if (anisotropy > 1) glTexParameterf(GL_TEXTURE_2D, 0x84FE, std::min(anisotropy, 16.0f));
  }
  void Render() {
    glViewport(0, 0, kViewport.width(), kViewport.height());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_CULL_FACE);  // the sphere leaves culling on
    FProgram.bind();
    QOpenGLVertexArrayObject::Binder binder(&FVao);
    glBindTexture(GL_TEXTURE_2D, FTexture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }

 private:
  QOpenGLShaderProgram FProgram;
  QOpenGLVertexArrayObject FVao;
  GLuint FTexture = 0;
};

struct TScene {
  QOpenGLContext context;
  QOffscreenSurface surface;
  std::unique_ptr<QOpenGLFramebufferObject> target;
  TSceneRig rig;
  TSphereRenderer sphere;
  TSphereRenderer cropped;
  TQuad quad;

  TScene() {
    context.create();
    surface.create();
    context.makeCurrent(&surface);
    target = std::make_unique<QOpenGLFramebufferObject>(kViewport);
    target->bind();
    BuildSphere(rig.Mesh1.Data);
    rig.Mesh1.Width = rig.Mesh1.Height = rig.Mesh1.Depth = 1024;
    const QImage picture = NoisyPanorama();
    sphere.Initialize(rig.Mesh1.Data);
    sphere.SetPicture(picture);
    sphere.Render(kViewport, rig.ModelViewProjection(16.0f / 9));  // uploads
    TPanoMetadata band;
    band.Crop = TPanoCrop{picture.width(), picture.height(), picture.width(), picture.height() * 100 / 180, 0,
                          picture.height() * 40 / 180};
    cropped.Initialize(rig.Mesh1.Data);
    cropped.SetPicture(picture.copy(0, static_cast<int>(band.Crop->Top), picture.width(),
                                    static_cast<int>(band.Crop->Height)));
    cropped.SetLayout(PanoLayoutOf(band));
    cropped.Render(kViewport, rig.ModelViewProjection(16.0f / 9));
    quad.Initialize(picture);
    quad.Render();
    // A peer that draws nothing would make any ratio meaningless.
    if (qGray(target->toImage().pixel(640, 360)) == 0) qFatal("the quad draws nothing");
  }
};

std::unique_ptr<TScene> scene;  // lives between the application's start and end

TScene& Scene() {
  if (!scene) scene = std::make_unique<TScene>();
  return *scene;
}

void BM_Sphere(benchmark::State& state) {
  TScene& scene = Scene();
  const QMatrix4x4 mvp = scene.rig.ModelViewProjection(16.0f / 9);
  for (auto _ : state) {
    scene.sphere.Render(kViewport, mvp);
    scene.context.functions()->glFinish();
  }
}

// The same view of a 360 x 100 panorama around the horizon, cut from the
// same picture: the view lies within it and meets the same texels.
void BM_SphereCropped(benchmark::State& state) {
  TScene& scene = Scene();
  const QMatrix4x4 mvp = scene.rig.ModelViewProjection(16.0f / 9);
  for (auto _ : state) {
    scene.cropped.Render(kViewport, mvp);
    scene.context.functions()->glFinish();
  }
}

void BM_Quad(benchmark::State& state) {
  TScene& scene = Scene();
  for (auto _ : state) {
    scene.quad.Render();
    scene.context.functions()->glFinish();
  }
}

// A neighbour decoding ahead the whole time, as the viewer decodes one: an
// 8192 x 4096 JPEG over and over on the idle-priority pool; or, to see what
// that priority is worth, on a thread of normal priority.
class TDecodingAhead {
 public:
  explicit TDecodingAhead(bool idlePriority) {
    FJpeg = FFolder.filePath("neighbour.jpg");
    if (!NoisyPanorama().save(FJpeg, "jpeg", 90)) qFatal("cannot write the neighbour");
    auto decode = [this] {
      while (!FStop)
        if (RunDecodeAhead(FJpeg, TDecodeAhead::kBudgetBytes)) ++FDecoded;
    };
    if (idlePriority)
      AheadPool().start(decode);
    else
      FNormal = std::jthread(decode);
  }
  ~TDecodingAhead() {
    FStop = true;
    AheadPool().waitForDone();
  }
  int Decoded() const { return FDecoded; }

 private:
  QTemporaryDir FFolder;
  QString FJpeg;
  std::atomic<bool> FStop{false};
  std::atomic<int> FDecoded{0};
  std::jthread FNormal;  // joined first, before the flag goes
};

void SphereWhileDecoding(benchmark::State& state, bool idlePriority) {
  TScene& scene = Scene();
  const QMatrix4x4 mvp = scene.rig.ModelViewProjection(16.0f / 9);
  const TDecodingAhead ahead(idlePriority);
  for (auto _ : state) {
    scene.sphere.Render(kViewport, mvp);
    scene.context.functions()->glFinish();
  }
  state.counters["decoded"] = ahead.Decoded();
}

// As the viewer decodes ahead, on the idle-priority pool.
void BM_SphereWhileDecodingAhead(benchmark::State& state) { SphereWhileDecoding(state, true); }
// The same decode at normal priority: what the idle priority is worth.
void BM_SphereWhileDecodingNormal(benchmark::State& state) { SphereWhileDecoding(state, false); }

BENCHMARK(BM_Quad)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_Sphere)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_SphereCropped)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

double PairedCroppedRatio(int rounds) {
  TScene& scene = Scene();
  const QMatrix4x4 mvp = scene.rig.ModelViewProjection(16.0f / 9);
  auto time = [&](TSphereRenderer& renderer) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 2; ++i) {
      renderer.Render(kViewport, mvp);
      scene.context.functions()->glFinish();
    }
    return static_cast<double>(timer.nsecsElapsed());
  };
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const double full = time(scene.sphere), cropped = time(scene.cropped);
    ratios.push_back(cropped / (full + time(scene.sphere)) * 2);  // the full one before and after
  }
  std::nth_element(ratios.begin(), ratios.begin() + rounds / 2, ratios.end());
  return ratios[rounds / 2];
}
// The projections from the centre, drawn by the ray pass from the same
// textures, against today's rectilinear view (the mesh) in the same run.
struct TProjectionCase {
  const char* Name;
  TProjection Projection;
  float Fov, Pitch;
};
constexpr TProjectionCase kProjectionCases[] = {
    {"rectilinear 90", TProjection::Rectilinear, 90, 0},
    {"stereographic 180", TProjection::Stereographic, 180, 0},
    {"little planet (stereographic 270 down)", TProjection::Stereographic, 270, -90},
    {"fisheye 180", TProjection::Fisheye, 180, 0},
    {"fisheye 360", TProjection::Fisheye, 360, 0},
};

TRayPass RayPassFor(const TScene& scene, const TProjectionCase& c) {
  TSceneRig rig = scene.rig;
  rig.Lens = TLens::Centred(c.Projection, c.Fov);
  rig.DummyX.RotationAngle.X = c.Pitch;
  return RayPassOf(rig, kViewport);
}

void Projection(benchmark::State& state, size_t which) {
  TScene& scene = Scene();
  const TRayPass rays = RayPassFor(scene, kProjectionCases[which]);
  for (auto _ : state) {
    scene.sphere.Render(kViewport, rays);
    scene.context.functions()->glFinish();
  }
}

std::string ProjectionBenchName(size_t which) { return "BM_Projection" + std::to_string(which); }

// Registered after the sphere's own, so they run beside it.
void RegisterProjections() {
  for (size_t i = 0; i < std::size(kProjectionCases); ++i)
    benchmark::RegisterBenchmark(ProjectionBenchName(i).c_str(), [i](benchmark::State& state) { Projection(state, i); })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3)
        ->UseRealTime();
}

// Frames of a projection and of today's view drawn in turns (the machine's
// load drifts less between them): the median ratio of 25 rounds.
double PairedProjectionRatio(const TProjectionCase& c, int rounds) {
  TScene& scene = Scene();
  const QMatrix4x4 mvp = scene.rig.ModelViewProjection(16.0f / 9);
  const TRayPass rays = RayPassFor(scene, c);
  auto time = [&](auto draw) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 2; ++i) {
      draw();
      scene.context.functions()->glFinish();
    }
    return static_cast<double>(timer.nsecsElapsed());
  };
  auto today = [&] { scene.sphere.Render(kViewport, mvp); };
  auto projected = [&] { scene.sphere.Render(kViewport, rays); };
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const double before = time(today), other = time(projected);
    ratios.push_back(other / (before + time(today)) * 2);
  }
  std::nth_element(ratios.begin(), ratios.begin() + rounds / 2, ratios.end());
  return ratios[rounds / 2];
}

BENCHMARK(BM_SphereWhileDecodingAhead)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_SphereWhileDecodingNormal)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  TApplication::SetDefaultSurfaceFormat();
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  SetDecoderProgram(QStringLiteral(ORBEL_DECODER_PROGRAM));  // the build tree's helper
  RegisterProjections();
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double sphere = reporter.Time("BM_Sphere"), quad = reporter.Time("BM_Quad");
  if (quad > 0)
    std::printf("sphere / quad frame time: %.2fx (%.2f ms / %.2f ms)\n", sphere / quad, sphere, quad);
  const double cropped = reporter.Time("BM_SphereCropped");
  if (sphere > 0 && cropped > 0) {
    std::printf("cropped / full sphere frame time: %.2fx (%.2f ms / %.2f ms)\n", cropped / sphere, cropped, sphere);
    // The machine's load drifts over the seconds each benchmark runs: frames
    // drawn in turns see the same load.
    std::printf("cropped / full, frames in turns (median of 25): %.2fx\n", PairedCroppedRatio(25));
  }
  if (sphere > 0) {
    for (size_t i = 0; i < std::size(kProjectionCases); ++i) {
      const double projected = reporter.Time(ProjectionBenchName(i));
      if (projected <= 0) continue;
      std::printf("%s / today's rectilinear frame time: %.2fx (%.2f ms / %.2f ms; in turns, median of 25: %.2fx; goal <= 1.1x)\n",
                  kProjectionCases[i].Name, projected / sphere, projected, sphere,
                  PairedProjectionRatio(kProjectionCases[i], 25));
    }
  }
  const double ahead = reporter.Time("BM_SphereWhileDecodingAhead");
  if (sphere > 0 && ahead > 0)
    std::printf("sphere frame time while a neighbour decodes ahead / idle: %.2fx (%.2f ms / %.2f ms; goal <= 1.2x)\n",
                ahead / sphere, ahead, sphere);
  const double normal = reporter.Time("BM_SphereWhileDecodingNormal");
  if (sphere > 0 && normal > 0)
    std::printf("the same decode at normal priority / idle: %.2fx\n", normal / sphere);
  benchmark::Shutdown();
  scene.reset();
  return 0;
}
