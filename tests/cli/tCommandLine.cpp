// Help, version and wrong command lines, through the real executable; the
// viewer's own file argument through the parser.
#include "tRunOrbel.h"
#include "uCommandLine.h"

// Both spellings run with no display environment, so help must print without one. Every listed
// text must appear on stdout.
TEST(CommandLine, HelpNamesEveryOptionAndTheDisplayItNeeds) {
  for (const char* option : {"--help", "-h"}) {
    const TRun run = RunOrbel({QString::fromLatin1(option)}, NoDisplayEnvironment());
    EXPECT_EQ(run.ExitCode, 0) << option;
    for (const char* text : {"--render", "--convert", "--yaw", "--pitch", "--size", "--width", "--height",
                             "--projection", "--fov", "--little-planet", "--version", "display connection",
                             "xvfb-run"})
      EXPECT_TRUE(run.Out.contains(QString::fromLatin1(text))) << option << " lacks " << text;
    // Qt's own options are accepted but not advertised.
    EXPECT_FALSE(run.Out.contains(QStringLiteral("-platform")));
  }
}

// Trimmed stdout must be exactly the name and version, with exit code 0, for both spellings.
TEST(CommandLine, VersionPrintsTheProgramVersion) {
  for (const char* option : {"--version", "-v"}) {
    const TRun run = RunOrbel({QString::fromLatin1(option)}, NoDisplayEnvironment());
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out.trimmed(), QStringLiteral("Orbel 1.12.7561.28820")) << option;
  }
}

// Every case must exit with status 2 and not crash. Stderr must start with "orbel: " and contain
// the case's phrase, and stdout must stay empty.
TEST(CommandLine, WrongCommandLinesExitWithStatus2AndSayWhy) {
  struct Case {
    QStringList arguments;
    const char* says;
  };
  // The --fov ranges depend on the projection: rectilinear 10 to 120, stereographic 60 to 300,
  // fisheye 60 to 360. --little-planet takes the stereographic range and refuses any other
  // projection.
  const Case cases[] = {
      {{"--bogus"}, "bogus"},
      {{"--render", "out.png"}, "exactly one FILE"},
      {{"--render", "out.png", "a.jpg", "b.jpg"}, "exactly one FILE"},
      {{"--render", "", "a.jpg"}, "output file"},
      {{"--yaw", "10", "a.jpg"}, "--yaw only goes with --render"},
      {{"--render", "o.png", "--pitch", "91", "a.jpg"}, "--pitch"},
      {{"--render", "o.png", "--yaw", "north", "a.jpg"}, "\"north\""},
      {{"--render", "o.png", "--yaw", "nan", "a.jpg"}, "--yaw"},
      {{"--render", "o.png", "--size", "4", "a.jpg"}, "--size"},
      {{"--render", "o.png", "--width", "0", "a.jpg"}, "--width"},
      {{"--render", "o.png", "--height", "99999", "a.jpg"}, "--height"},
      {{"--render", "o.png", "--width", "12.5", "a.jpg"}, "--width"},
      {{"--convert", "a.png"}, "IN and OUT"},
      {{"--convert", "a.png", "b.png", "c.png"}, "IN and OUT"},
      {{"--render", "o.png", "--convert", "a.png", "b.png"}, "cannot be combined"},
      {{"--render", "o.png", "--projection", "mercator", "a.jpg"}, "rectilinear, stereographic or fisheye"},
      {{"--render", "o.png", "--projection", "fisheye", "--fov", "361", "a.jpg"}, "from 60 to 360"},
      {{"--render", "o.png", "--projection", "stereographic", "--fov", "50", "a.jpg"}, "from 60 to 300"},
      {{"--render", "o.png", "--fov", "130", "a.jpg"}, "from 10 to 120"},
      {{"--render", "o.png", "--fov", "wide", "a.jpg"}, "\"wide\""},
      {{"--render", "o.png", "--little-planet", "--fov", "301", "a.jpg"}, "from 60 to 300"},
      {{"--render", "o.png", "--little-planet", "--projection", "fisheye", "a.jpg"}, "--projection stereographic"},
      {{"--little-planet", "a.jpg"}, "--little-planet only goes with --render"},
      {{"--projection", "fisheye", "a.jpg"}, "--projection only goes with --render"},
  };
  // The cases cover unknown options, wrong counts of positional arguments, out-of-range and
  // non-numeric values, conflicting modes, and options given without --render.
  for (const Case& c : cases) {
    const TRun run = RunOrbel(c.arguments, NoDisplayEnvironment());
    const std::string name = c.arguments.join(u' ').toStdString();
    EXPECT_EQ(run.ExitCode, 2) << name;
    EXPECT_FALSE(run.Crashed) << name;
    EXPECT_TRUE(run.Err.startsWith(QStringLiteral("orbel: "))) << name << ": " << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.says))) << name << ": " << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty()) << name;
  }
}

// The parser is called directly, with the program name put first as argv would have it.
TEST(CommandLine, WithoutOptionsTheFilesGoToTheViewer) {
  struct Case {
    QStringList arguments;  // after the program's name
    QStringList files;
  };
  // "-platform offscreen" is dropped together with its value, and "-style=fusion" is dropped as
  // one token. After "--", a name starting with a dash counts as a file.
  const Case cases[] = {
      {{}, {}},
      {{"pano.jpg"}, {"pano.jpg"}},
      {{"a.jpg", "b.jpg"}, {"a.jpg", "b.jpg"}},
      {{"-platform", "offscreen", "pano.jpg"}, {"pano.jpg"}},
      {{"-style=fusion", "pano.jpg"}, {"pano.jpg"}},
      {{"--", "-odd name.jpg"}, {"-odd name.jpg"}},
  };
  for (const Case& c : cases) {
    const TCommandLine command = ParseCommandLine(QStringList{QStringLiteral("orbel")} + c.arguments);
    EXPECT_EQ(command.Mode, TCommandLine::TMode::View) << c.arguments.join(u' ').toStdString();
    EXPECT_EQ(command.Files, c.files) << c.arguments.join(u' ').toStdString();
  }
}

// Without options the render matches the reset view: yaw 0, pitch 0, size 8, 1280 by 640. The
// --render value is the output, and the lone positional argument is the input.
TEST(CommandLine, RenderOptionsDefaultToTheResetView) {
  const TCommandLine plain = ParseCommandLine({"orbel", "--render", "out.png", "pano.jpg"});
  ASSERT_EQ(plain.Mode, TCommandLine::TMode::Render);
  EXPECT_EQ(plain.Render.Input, QStringLiteral("pano.jpg"));
  EXPECT_EQ(plain.Render.Output, QStringLiteral("out.png"));
  EXPECT_EQ(plain.Render.Yaw, 0);
  EXPECT_EQ(plain.Render.Pitch, 0);
  EXPECT_EQ(plain.Render.Size, 8);
  EXPECT_EQ(plain.Render.Width, 1280);
  EXPECT_EQ(plain.Render.Height, 640);

  // Negative values follow the option as its value, in both spellings.
  const TCommandLine turned =
      ParseCommandLine({"orbel", "--yaw", "-30.5", "--pitch=-90", "--size", "1024", "--render=o.jpg", "p.hdr"});
  // The options may come before --render=, so their order does not matter. Size is kept as a
  // float.
  ASSERT_EQ(turned.Mode, TCommandLine::TMode::Render);
  EXPECT_FLOAT_EQ(turned.Render.Yaw, -30.5f);
  EXPECT_FLOAT_EQ(turned.Render.Pitch, -90.0f);
  EXPECT_FLOAT_EQ(turned.Render.Size, 1024.0f);
}

// IgnoreMetadata is off by default. SizeGiven records that --size was given even when its value
// equals the default of 8.
TEST(CommandLine, IgnoreMetadataGoesWithRenderOnly) {
  const TCommandLine plain = ParseCommandLine({"orbel", "--render", "out.png", "pano.jpg"});
  EXPECT_FALSE(plain.Render.IgnoreMetadata);
  EXPECT_FALSE(plain.Render.SizeGiven);
  const TCommandLine ignoring =
      ParseCommandLine({"orbel", "--render", "out.png", "--ignore-metadata", "--size", "8", "pano.jpg"});
  ASSERT_EQ(ignoring.Mode, TCommandLine::TMode::Render);
  EXPECT_TRUE(ignoring.Render.IgnoreMetadata);
  EXPECT_TRUE(ignoring.Render.SizeGiven);
  // --ignore-metadata alone makes the command Invalid, and the reason is in Error rather than in a
  // mode.
  const TCommandLine alone = ParseCommandLine({"orbel", "--ignore-metadata", "pano.jpg"});
  EXPECT_EQ(alone.Mode, TCommandLine::TMode::Invalid);
  EXPECT_TRUE(alone.Error.contains(QStringLiteral("--ignore-metadata only goes with --render")));
  // HelpText is filled on an ordinary render parse too, and it lists --ignore-metadata.
  EXPECT_TRUE(plain.HelpText.contains(QStringLiteral("--ignore-metadata")));
}

// Projection and Fov are optional and stay empty when not given. A bare --fov implies Rectilinear.
// --little-planet means stereographic at 270 with pitch -90, unless --fov or --pitch override
// them.
TEST(CommandLine, ProjectionOptions) {
  struct Case {
    QStringList options;
    std::optional<TProjection> projection;
    std::optional<float> fov;
    float pitch;
  };
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt, 0},
      {{"--projection", "fisheye"}, TProjection::Fisheye, std::nullopt, 0},
      {{"--projection=stereographic", "--fov", "300"}, TProjection::Stereographic, 300, 0},
      {{"--fov", "10"}, TProjection::Rectilinear, 10, 0},
      {{"--little-planet"}, TProjection::Stereographic, 270, -90},
      {{"--little-planet", "--fov", "200", "--pitch", "-60"}, TProjection::Stereographic, 200, -60},
  };
  for (const Case& c : cases) {
    const TCommandLine command =
        ParseCommandLine(QStringList{"orbel", "--render", "out.png"} + c.options + QStringList{"pano.jpg"});
    const std::string name = c.options.join(u' ').toStdString();
    // On a wrong mode the parser's Error is printed, so a refused case shows why.
    ASSERT_EQ(command.Mode, TCommandLine::TMode::Render) << name << ": " << command.Error.toStdString();
    EXPECT_EQ(command.Render.Projection, c.projection) << name;
    EXPECT_EQ(command.Render.Fov, c.fov) << name;
    EXPECT_EQ(command.Render.Pitch, c.pitch) << name;
  }
}
