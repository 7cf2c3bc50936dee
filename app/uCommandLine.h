#pragma once
// The program's command line: the viewer with its file, or one of the jobs
// that open no window (--render, --convert), or help and version. Parsed
// before any application object exists, so that the jobs can choose one that
// needs no display (--convert) or no widgets (--render).

#include "uLens.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

struct TRenderOptions {
  QString Input;   // the panorama
  QString Output;  // .jpg, .jpeg, .png or .bmp
  float Yaw = 0;   // degrees, positive turns right
  float Pitch = 0;  // degrees, -90 .. 90, positive turns up
  float Size = 8;   // the sphere's diameter, 8 .. 1024 as the wheel sets it
  bool SizeGiven = false;  // --size replaces the start's size, and a tagged field of view with it
  int Width = 1280;
  int Height = 640;
  bool IgnoreMetadata = false;  // draw over the whole sphere from the plain reset view
  // Drawn from the sphere's centre in this projection (--projection, --fov,
  // --little-planet), whatever the size; the default view otherwise.
  std::optional<TProjection> Projection;
  std::optional<float> Fov;  // horizontal degrees within the projection's range; its default when absent
};

struct TCommandLine {
  enum class TMode { View, Render, Convert, Help, Version, Invalid };

  TMode Mode = TMode::View;
  QStringList Files;       // View: the files named; exactly one is opened
  TRenderOptions Render;   // Render
  QString ConvertInput;    // Convert
  QString ConvertOutput;
  QString Error;           // Invalid: what is wrong, for the user
  QString HelpText;        // always filled
  bool PlatformGiven = false;  // Qt's -platform option was given
};

// arguments[0] is the program's name. Qt's own options (-platform, -style,
// ...) are recognised and left to the application object.
TCommandLine ParseCommandLine(const QStringList& arguments);

// The process arguments as Qt decodes them (local 8-bit encoding).
QStringList ArgumentsOf(int argc, char** argv);

// Writes text to stdout or stderr in the local encoding.
void WriteText(FILE* stream, const QString& text);
// Writes one line of text to stderr: the jobs' errors.
void WriteError(const QString& text);
