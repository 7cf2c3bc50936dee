/*
 * Turns the argument list into a TCommandLine. Qt's parser is set up with the program's options
 * plus Qt's own hidden ones, parses once, and the checks then choose one mode in a fixed order
 * (help, version, render, convert, view), returning Invalid with a message at the first rule
 * broken. The render options start from TRenderOptions' defaults and replace only what was given,
 * each value checked against its range. The output helpers write in the local encoding and flush
 * at once.
 */
#include "uCommandLine.h"

#include "uFileName.h"

#include <QCommandLineParser>

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// Shown by --help above the option list; ParseCommandLine replaces Qt's usage line in front of it
// with its own.
const QString kDescription = QStringLiteral(
    "Orbel shows 360-degree panoramas (equirectangular pictures and movies)\n"
    "on the inside of a sphere.\n"
    "\n"
    "  orbel [FILE]                            open FILE in the viewer\n"
    "  orbel --render OUT [view options] FILE  write the view of FILE (a movie: its first\n"
    "                                          frame) to OUT, as the viewer shows it\n"
    "                                          after opening it (by its panorama tags)\n"
    "  orbel --convert IN OUT                  convert a picture by the extensions\n"
    "\n"
    "--render draws with OpenGL and needs a display connection; on a server\n"
    "run it under xvfb-run. --convert needs no display.\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
    "2 for a wrong command line.");

// Qt's own command-line options, which the application object takes out of
// argv itself; known here only so that they are not taken for files.
constexpr std::initializer_list<const char*> kQtValueOptions = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "name", "geometry", "title", "icon", "style", "stylesheet",
    "qmljsdebugger"};
// Qt's options that take no value, kept apart so the parser does not take the next argument as
// their value: in -reverse pano.jpg the file stays a positional argument.
constexpr std::initializer_list<const char*> kQtFlagOptions = {"reverse", "widgetcount", "nograb", "dograb",
                                                               "sync"};

// Inclusive bounds for ReadNumber.
struct TNumberRule {
  double Min, Max;
};

// A number within [rule.Min, rule.Max]; an error text when the value is not one.
bool ReadNumber(const QCommandLineParser& parser, const QString& name, TNumberRule rule, double& value,
                QString& error) {
  // An option not given is no error and leaves value at the caller's default.
  if (!parser.isSet(name)) return true;
  bool ok = false;
  const double number = parser.value(name).toDouble(&ok);
  if (!ok || !std::isfinite(number) || number < rule.Min || number > rule.Max) {
    // The bounds print as plain numbers, as in: --size takes a number from 8 to 1024, not "2000".
    error = QStringLiteral("--%1 takes a number from %2 to %3, not \"%4\".")
                .arg(name)
                .arg(rule.Min)
                .arg(rule.Max)
                .arg(parser.value(name));
    return false;
  }
  // value is written only on success, so a failure leaves the caller's value as it was.
  value = number;
  return true;
}

bool ReadSize(const QCommandLineParser& parser, const QString& name, int& value, QString& error) {
  if (!parser.isSet(name)) return true;
  bool ok = false;
  // toInt fails for a fraction such as 1280.5, so only whole numbers of pixels pass.
  const int number = parser.value(name).toInt(&ok);
  // The largest framebuffer drivers commonly give; the renderer checks the real limit.
  constexpr int kMaxSide = 16384;
  if (!ok || number < 1 || number > kMaxSide) {
    error = QStringLiteral("--%1 takes a whole number of pixels from 1 to %2, not \"%3\".")
                .arg(name)
                .arg(kMaxSide)
                .arg(parser.value(name));
    return false;
  }
  value = number;
  return true;
}

// The projection from --projection, --fov and --little-planet, and the
// shorthand's pitch and field of view unless given on their own.
bool ReadProjection(const QCommandLineParser& parser, TRenderOptions& render, QString& error) {
  const QString projection = QStringLiteral("projection"), fov = QStringLiteral("fov");
  const bool littlePlanet = parser.isSet(QStringLiteral("little-planet"));
  // Refused together because the shorthand already fixes the projection.
  if (littlePlanet && parser.isSet(projection)) {
    error = QStringLiteral("--little-planet cannot be combined with --projection: it stands for --projection "
                           "stereographic --pitch -90 --fov 270.");
    return false;
  }
  if (parser.isSet(projection)) {
    const QString name = parser.value(projection);
    // An unknown name gives an empty optional, reported just below.
    render.Projection = ProjectionNamed(name.toStdString());
    if (!render.Projection) {
      error = QStringLiteral("--projection takes rectilinear, stereographic or fisheye, not \"%1\".").arg(name);
      return false;
    }
  } else if (littlePlanet) {
    render.Projection = TProjection::Stereographic;
    render.Pitch = -90;
    render.Fov = 270;
  } else if (parser.isSet(fov)) {
    render.Projection = TProjection::Rectilinear;
  }
  // Without --fov, render.Fov keeps what was set above: empty unless the little-planet shorthand
  // filled it.
  if (!parser.isSet(fov)) return true;
  // A projection is always set here: --projection set it or failed, the shorthand set it, or --fov
  // alone chose rectilinear, so the dereference never meets an empty optional.
  const TProjectionInfo& info = ProjectionInfo(*render.Projection);
  bool ok = false;
  const double degrees = parser.value(fov).toDouble(&ok);
  // The bounds come from ProjectionInfo, so the same number can pass with one projection and fail
  // with another.
  if (!ok || !std::isfinite(degrees) || degrees < info.MinFov || degrees > info.MaxFov) {
    error = QStringLiteral("--fov takes a number from %1 to %2 with the %3 projection, not \"%4\".")
                .arg(info.MinFov)
                .arg(info.MaxFov)
                .arg(QString::fromLatin1(info.Name.data(), static_cast<qsizetype>(info.Name.size())))
                .arg(parser.value(fov));
    return false;
  }
  render.Fov = static_cast<float>(degrees);
  return true;
}

// Fills render from the view options, stopping at the first bad one with its message in error.
bool ReadRenderOptions(const QCommandLineParser& parser, TRenderOptions& render, QString& error) {
  if (!ReadProjection(parser, render, error)) return false;
  // Read as doubles starting from the current values so that options not given keep them; after
  // --little-planet, pitch starts at -90 here.
  double yaw = render.Yaw, pitch = render.Pitch, size = render.Size;
  // The viewer never wraps the yaw either; ten turns either way is plenty.
  if (!ReadNumber(parser, QStringLiteral("yaw"), {-3600, 3600}, yaw, error) ||
      !ReadNumber(parser, QStringLiteral("pitch"), {-90, 90}, pitch, error) ||
      !ReadNumber(parser, QStringLiteral("size"), {8, 1024}, size, error) ||
      !ReadSize(parser, QStringLiteral("width"), render.Width, error) ||
      !ReadSize(parser, QStringLiteral("height"), render.Height, error))
    return false;
  render.Yaw = static_cast<float>(yaw);
  render.Pitch = static_cast<float>(pitch);
  render.Size = static_cast<float>(size);
  // Recorded apart from the value, since 8 is both the default and a valid size, and a given
  // --size replaces the start view's size.
  render.SizeGiven = parser.isSet(QStringLiteral("size"));
  render.IgnoreMetadata = parser.isSet(QStringLiteral("ignore-metadata"));
  return true;
}

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // Qt's options are single-dash words (-platform xcb); ours read the same with two dashes.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(kDescription);
  parser.addPositionalArgument(QStringLiteral("file"),
                               QStringLiteral("The panorama to show or render (JPEG, PNG, BMP, PSD, PSB, HDR, TIFF, OpenEXR; MP4, MOV, "
                                              "M4V, MKV or WebM); "
                                              "with --convert, IN and OUT."),
                               QStringLiteral("[FILE]"));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the program's version and exit."));
  const QCommandLineOption render(
      QStringLiteral("render"),
      QStringLiteral("Write what the viewer shows of FILE to OUT (.jpg, .png or .bmp) without opening a window. "
                     "Needs a display connection (on a server: xvfb-run orbel --render ...)."),
      QStringLiteral("OUT"));
  const QCommandLineOption convert(
      QStringLiteral("convert"),
      QStringLiteral("Convert the picture IN (JPEG, PNG, BMP, PSD, PSB, TGA, HDR, TIFF or OpenEXR) to OUT (JPEG, "
                     "PNG, BMP, PSD or TGA), each by its extension. HDR and OpenEXR pictures are tone-mapped. "
                     "Needs no display."));
  const QCommandLineOption yaw(QStringLiteral("yaw"),
                               QStringLiteral("With --render: turn the view right by DEG degrees (default 0) from "
                                              "where it starts."),
                               QStringLiteral("DEG"));
  const QCommandLineOption pitch(QStringLiteral("pitch"),
                                 QStringLiteral("With --render: turn the view up by DEG degrees, -90 to 90 "
                                                "(default 0), from where it starts."),
                                 QStringLiteral("DEG"));
  const QCommandLineOption size(QStringLiteral("size"),
                                QStringLiteral("With --render: the sphere's diameter S, from 8 (seen from "
                                               "outside, as after a reset) to 1024 (seen from near its centre)."),
                                QStringLiteral("S"));
  const QCommandLineOption ignoreMetadata(
      QStringLiteral("ignore-metadata"),
      QStringLiteral("With --render: ignore the panorama tags of FILE (cropped area, camera pose, initial view, "
                     "stereo and 180-degree layouts): draw it over the whole sphere from the plain start."));
  const QCommandLineOption width(QStringLiteral("width"),
                                 QStringLiteral("With --render: width of the picture written (default 1280)."),
                                 QStringLiteral("W"));
  const QCommandLineOption height(QStringLiteral("height"),
                                  QStringLiteral("With --render: height of the picture written (default 640)."),
                                  QStringLiteral("H"));
  const QCommandLineOption projection(
      QStringLiteral("projection"),
      QStringLiteral("With --render: draw the view from the sphere's centre in this projection: rectilinear "
                     "(10 to 120 degrees across), stereographic (60 to 300) or fisheye (equidistant, 60 to 360)."),
      QStringLiteral("NAME"));
  const QCommandLineOption fov(
      QStringLiteral("fov"),
      QStringLiteral("With --render: the field of view across the picture written, in degrees, within the "
                     "projection's range (by default the viewer's for rectilinear, 180 for the others); alone, "
                     "a rectilinear view from the centre."),
      QStringLiteral("DEG"));
  const QCommandLineOption littlePlanet(
      QStringLiteral("little-planet"),
      QStringLiteral("With --render: the little planet, short for --projection stereographic --pitch -90 "
                     "--fov 270 (a --pitch or --fov given as well takes its place)."));
  // The program's options; Qt's hidden ones are added below only so that their words and values
  // are neither errors nor files.
  parser.addOptions(
      {help, version, render, convert, yaw, pitch, size, width, height, ignoreMetadata, projection, fov, littlePlanet});
  for (const char* name : kQtValueOptions) {
    // Each takes a value, so in -style fusion the word fusion is consumed instead of left behind
    // as a FILE.
    QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : kQtFlagOptions) {
    QCommandLineOption option(QString::fromLatin1(name));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }

  TCommandLine result;
  // Without an application object Qt names no program in the usage line.
  const QString text = parser.helpText();
  // Keeps Qt's help text from its first newline on, dropping only its usage line.
  result.HelpText = QStringLiteral("Usage: orbel [options] [FILE]") + text.mid(text.indexOf(u'\n'));
  // Marks the result invalid with the message and returns a copy of it, for one-line returns
  // below.
  auto invalid = [&result](const QString& error) {
    result.Mode = TCommandLine::TMode::Invalid;
    result.Error = error;
    return result;
  };
  // A parse failure such as an unknown option or a missing value is reported before help or
  // version are looked at, so --help together with an unknown option is an error.
  if (!parser.parse(arguments)) return invalid(parser.errorText());
  // Recorded for main, whose render job skips its display check when Qt's platform is named here.
  result.PlatformGiven = parser.isSet(QStringLiteral("platform"));
  const QStringList positional = parser.positionalArguments();

  // Help takes precedence over every other option, then version, whatever else was given.
  if (parser.isSet(help)) {
    result.Mode = TCommandLine::TMode::Help;
    return result;
  }
  if (parser.isSet(version)) {
    result.Mode = TCommandLine::TMode::Version;
    return result;
  }
  if (parser.isSet(render) && parser.isSet(convert)) return invalid(QStringLiteral("--render and --convert cannot be combined."));

  if (parser.isSet(render)) {
    // An empty value, as in --render "", is refused.
    if (parser.value(render).isEmpty()) return invalid(QStringLiteral("--render needs an output file name."));
    // Exactly one FILE: --render out.png a.jpg b.jpg is refused.
    if (positional.size() != 1) return invalid(QStringLiteral("--render needs exactly one FILE to render."));
    result.Render.Output = parser.value(render);
    result.Render.Input = positional.first();
    QString error;
    if (!ReadRenderOptions(parser, result.Render, error)) return invalid(error);
    result.Mode = TCommandLine::TMode::Render;
    return result;
  }
  // Without --render each view option is an error, named by its first name, as in: --yaw only goes
  // with --render.
  for (const QCommandLineOption* option :
       {&yaw, &pitch, &size, &width, &height, &ignoreMetadata, &projection, &fov, &littlePlanet})
    if (parser.isSet(*option))
      return invalid(QStringLiteral("--%1 only goes with --render.").arg(option->names().constFirst()));

  if (parser.isSet(convert)) {
    // IN and OUT are the first two positional arguments; one or three of them are refused.
    if (positional.size() != 2) return invalid(QStringLiteral("--convert needs IN and OUT."));
    result.ConvertInput = positional[0];
    result.ConvertOutput = positional[1];
    result.Mode = TCommandLine::TMode::Convert;
    return result;
  }

  // No job option: the viewer, with every positional argument passed on; main and the window
  // decide what none or several mean.
  result.Mode = TCommandLine::TMode::View;
  result.Files = positional;
  return result;
}

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  // argv[0] stays in the list, as ParseCommandLine expects the program's name first.
  for (int i = 0; i < argc; ++i) arguments << FileNameFromBytes(argv[i]);
  return arguments;
}

void WriteText(FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  // Written as raw bytes and flushed at once, so each text is out before the next call and before
  // the process exits.
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

void WriteError(const QString& text) { WriteText(stderr, text + u'\n'); }
