/*
 * Builds the main window around a 3D view and wires every control and view callback to the
 * window's handlers. The opener decodes files and hands them to ShowOpened; the decode-ahead
 * object keeps the neighbours decoded and passes their pictures to the view for textures. The
 * movie controls share one media player, polled by a timer whose interval follows the next frame.
 * Mouse and wheel input move the shared rig, stop any animation and restart the auto-rotate and
 * decode-ahead idle timers. Construction order matters: components, then decode-ahead, then
 * opener, then FormCreate, which needs them all.
 */
#include "uFrmMain.h"

#include "uDecodeAhead.h"
#include "uFMXUtils.h"
#include "uMFPlayer.h"
#include "uMFPlayerHelpers.h"
#include "uNullView.h"
#include "uOpener.h"
#include "uShapes.h"
#include "uTraBtnFMX.h"
#include "uTraMediaFMX.h"
#include "uTranslations.h"
#include "uViewport3D.h"

#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

namespace {

constexpr TAlphaColor kWhite = 0xFFFFFFFF;
constexpr TAlphaColor kStripShown = 0x22000000;  // as first shown
constexpr TAlphaColor kStripShownAgain = 0x33000000;
constexpr TAlphaColor kStripHidden = 0x00000000;

// Makes a named child control of the given size and alignment, owned by parent.
template <class T>
T* Create(QWidget* parent, const QString& name, TAlignLayout align, int width, int height) {
  auto* control = new T(parent);
  control->setObjectName(name);
  control->resize(width, height);
  control->SetAlign(align);
  return control;
}

// A label over the view in white at half opacity, placed at place's corner and sized by it.
TLabel* CreateLabel(QWidget* parent, const QString& name, const QRect& place, const QString& text) {
  auto* label = Create<TLabel>(parent, name, TAlignLayout::None, place.width(), place.height());
  label->move(place.topLeft());
  label->SetText(text);
  label->SetTextColor(kWhite);
  label->SetOpacity(0.5);
  return label;
}

QFont PixelFont(const QString& family, int pixelSize, bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

}  // namespace

// The default is the OpenGL view.
TFrmMain::TFrmMain(const QStringList& arguments, QWidget* parent) : TFrmMain(arguments, TViewKind::GL, parent) {}

TFrmMain::TFrmMain(const QStringList& arguments, TViewKind view, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmMain"));
  setWindowTitle(QStringLiteral("Orbel"));
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kMinWidth, kMinHeight);
  // Every change to the texture bitmap is pushed to the view as its picture.
  FTexture.AddChangeListener([this] { Viewport3D1->SetPicture(FTexture.Image()); });
  CreateComponents(view);
  // Created before the opener, which holds a reference to it.
  FAhead = std::make_unique<TDecodeAhead>();
  // A movie's frames keep the uploader to themselves.
  FAhead->OnHeld = [this](const std::vector<QImage>& pictures) {
    Viewport3D1->PrepareAhead(FExtType == TExtType::Movie ? std::vector<QImage>() : pictures);
  };
  FOpener = std::make_unique<TOpener>(*FAhead);
  FOpener->OnOpened = [this](const TOpenRequest& request, TOpenResult& result) { ShowOpened(request, result); };
  FOpener->OnSizeKnown = [this](const QSize& size) { Viewport3D1->ReserveTextures(size); };
  // Last, since it opens the start-up file through FOpener and creates the movie controls, which
  // hand the player's prober to FOpener.
  FormCreate(arguments);
}

TFrmMain::~TFrmMain() {
  // Decodes still running finish unseen; nothing waits for them here.
  FOpener.reset();
  // After the opener, which refers to it.
  FAhead.reset();
  FMovieIdle.stop();
  // The play/pause button shuts the player's session down as it goes; the
  // player itself goes after every control that uses it.
  delete TraMediaStart1;
  delete TraMediaBWard1;
  delete TraMediaFWard1;
  delete TraMediaTrack1;
  delete TraMediaSound1;
  // Released only once the controls above are gone; left to QWidget's destructor, they would be
  // deleted after this line, with the player already released.
  if (FMediaPlayer) FMediaPlayer->_Release();
}

// Null when the view is not a TViewport3D.
TViewport3D* TFrmMain::Viewport() const { return dynamic_cast<TViewport3D*>(Viewport3D1); }

void TFrmMain::CreateComponents(TViewKind view) {
  // With TViewKind::Null the view is a TNullView; every callback below is bound the same way for
  // either kind.
  if (view == TViewKind::Null)
    Viewport3D1 = new TNullView(this);
  else
    Viewport3D1 = new TViewport3D(FRig, this);
  Viewport3D1->Widget()->setObjectName(QStringLiteral("Viewport3D1"));
  Viewport3D1->PictureSource = [this] { return FTexture.Image(); };
  Viewport3D1->OnMouseDown = [this](Qt::MouseButton, float x, float y) { Viewport3D1MouseDown(x, y); };
  Viewport3D1->OnMouseMove = [this](float x, float y) { Viewport3D1MouseMove(x, y); };
  Viewport3D1->OnMouseUp = [this](Qt::MouseButton, float x, float y) { Viewport3D1MouseUp(x, y); };
  Viewport3D1->OnMouseWheel = [this](int delta, Qt::KeyboardModifiers modifiers) {
    Viewport3D1MouseWheel(delta, modifiers);
  };
  Viewport3D1->OnMouseDoubleClick = [this](Qt::MouseButton button, float x, float y) {
    Viewport3D1MouseDoubleClick(button, x, y);
  };
  Viewport3D1->OnDragDrop = [this](const QStringList& files) { OpenDropped(files); };
  Viewport3D1->OnKeyDown = [this](int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    return Viewport3D1KeyDown(key, modifiers, autoRepeat);
  };
  Viewport3D1->OnKeyUp = [this](int key, Qt::KeyboardModifiers modifiers, bool autoRepeat) {
    Viewport3D1KeyUp(key, modifiers, autoRepeat);
  };
  // Keys held when focus goes would never see their release, so every held turn is dropped.
  Viewport3D1->OnFocusLost = [this] { FKeyTurn.ReleaseAll(); };
  Viewport3D1->OnFrame = [this] { return Viewport3D1Frame(); };
  // Keyboard focus given to the window goes to the view, whose OnKeyDown handles the keys.
  setFocusProxy(Viewport3D1->Widget());

  // Back and Next buttons, each centred vertically in a 60-pixel strip at one side of the view;
  // FormCreate hides both.
  LayoutR = Create<TLayout>(Viewport3D1->Widget(), QStringLiteral("LayoutR"), TAlignLayout::Right, 60, 60);
  TraBtnR = CreateButton(LayoutR, QStringLiteral("TraBtnR"), QStringLiteral("IMG_NEXT"));
  TraBtnR->SetAlign(TAlignLayout::VertCenter);
  TraBtnR->OnExecute = [this](QObject*) { OpenNext(); };
  LayoutL = Create<TLayout>(Viewport3D1->Widget(), QStringLiteral("LayoutL"), TAlignLayout::Left, 60, 60);
  TraBtnL = CreateButton(LayoutL, QStringLiteral("TraBtnL"), QStringLiteral("IMG_BACK"));
  TraBtnL->SetAlign(TAlignLayout::VertCenter);
  TraBtnL->OnExecute = [this](QObject*) { OpenBack(); };

  // The bottom strip; a click on it toggles the overlays.
  RectangleB = Create<TRectangle>(Viewport3D1->Widget(), QStringLiteral("RectangleB"), TAlignLayout::Bottom, 640, 60);
  RectangleB->SetFillColor(kStripShown);
  RectangleB->setCursor(Qt::PointingHandCursor);
  RectangleB->OnClick = [this] { ToggleOverlays(); };
  LayoutB = Create<TLayout>(RectangleB, QStringLiteral("LayoutB"), TAlignLayout::Bottom, 640, 60);
  // A 180-pixel group of three 60-pixel buttons, centred for pictures; for a movie
  // ArrangeBottomBar stretches it and shows the player controls in LayoutBCR.
  LayoutBC = Create<TLayout>(LayoutB, QStringLiteral("LayoutBC"), TAlignLayout::Center, 180, 60);
  LayoutBCL = Create<TLayout>(LayoutBC, QStringLiteral("LayoutBCL"), TAlignLayout::Left, 180, 60);
  TraBtn1 = CreateButton(LayoutBCL, QStringLiteral("TraBtn1"), QStringLiteral("IMG_OPEN"));
  TraBtn2 = CreateButton(LayoutBCL, QStringLiteral("TraBtn2"), QStringLiteral("IMG_RESET"));
  TraBtn1->OnExecute = [this](QObject*) { OpenWithDialog(); };
  // Left to right: Open at 0, Snapshot at 60, Reset at 120.
  TraBtn2->move(120, 0);
  TraBtn2->OnExecute = [this](QObject*) { ResetView(); };
  TraBtn4 = CreateButton(LayoutBCL, QStringLiteral("TraBtn4"), QStringLiteral("IMG_SNAPSHOT"));
  TraBtn4->move(60, 0);
  TraBtn4->OnExecute = [this](QObject*) { SaveSnapshotWithDialog(); };
  LayoutBCR = Create<TLayout>(LayoutBC, QStringLiteral("LayoutBCR"), TAlignLayout::Client, 60, 60);
  LayoutBCRL = Create<TLayout>(LayoutBCR, QStringLiteral("LayoutBCRL"), TAlignLayout::Left, 180, 60);
  LayoutBCRR = Create<TLayout>(LayoutBCR, QStringLiteral("LayoutBCRR"), TAlignLayout::Right, 60, 60);

  LayoutT = Create<TLayout>(Viewport3D1->Widget(), QStringLiteral("LayoutT"), TAlignLayout::Top, 640, 60);
  LayoutBL = Create<TLayout>(LayoutT, QStringLiteral("LayoutBL"), TAlignLayout::Left, 300, 60);
  LbApp = CreateLabel(LayoutBL, QStringLiteral("LbApp"), QRect(8, 4, 81, 33), QStringLiteral("Orbel"));
  QFont title = PixelFont(QStringLiteral("Tahoma"), 26, true);
  title.setStretch(QFont::SemiCondensed);  // Tahoma's substitutes run wider
  LbApp->setFont(title);
  LbMireloProject = CreateLabel(LayoutBL, QStringLiteral("LbMireloProject"), QRect(204, 17, 89, 15),
                                QStringLiteral("MIRELO PROJECT"));
  LbMireloProject->setFont(PixelFont(QStringLiteral("Tahoma"), 10));
  LbMireloProject->SetAutoSize(true, true);
  LbVersion = CreateLabel(LayoutBL, QStringLiteral("LbVersion"), QRect(84, 16, 113, 17), QString());
  LbVersion->setFont(PixelFont(font().family(), 10));
  LbURL = CreateLabel(LayoutBL, QStringLiteral("LbURL"), QRect(0, 40, 300, 20), QString());
  LbURL->SetAlign(TAlignLayout::Bottom);
  LbURL->setFont(PixelFont(font().family(), 13));
  LbURL->SetTextColor(0xFFCCDCEB);
  LbURL->SetTextAlign(Qt::AlignRight | Qt::AlignVCenter);
  // Hit testing is turned on so the label takes clicks, which open the address in its text.
  LbURL->SetHitTest(true);
  LbURL->setCursor(Qt::PointingHandCursor);
  LbURL->OnClick = [this] { OpenProductPage(); };

  // A short notice of what P, F and R did, over the top of the view.
  RectangleNotice = Create<TRectangle>(Viewport3D1->Widget(), QStringLiteral("RectangleNotice"), TAlignLayout::None,
                                       360, 28);
  RectangleNotice->SetFillColor(0x88000000);
  RectangleNotice->setAttribute(Qt::WA_TransparentForMouseEvents);  // a drag may start under it
  LbNotice = Create<TLabel>(RectangleNotice, QStringLiteral("LbNotice"), TAlignLayout::Client, 360, 28);
  LbNotice->setFont(PixelFont(font().family(), 15));
  LbNotice->SetTextColor(kWhite);
  LbNotice->SetTextAlign(Qt::AlignCenter);
  RectangleNotice->hide();
  // A notice hides two seconds after it was last shown.
  FNoticeTimer.setSingleShot(true);
  FNoticeTimer.setInterval(2000);
  connect(&FNoticeTimer, &QTimer::timeout, RectangleNotice, &QWidget::hide);
  FAutoRotateTimer.setSingleShot(true);
  // Precise, since each delay is computed to pace the turn.
  FAutoRotateTimer.setTimerType(Qt::PreciseTimer);
  connect(&FAutoRotateTimer, &QTimer::timeout, this, &TFrmMain::AutoRotateStep);
}

// Its hint is set with the others in ApplyLanguage.
TTraBtn* TFrmMain::CreateButton(QWidget* parent, const QString& name, const QString& picture) {
  auto* button = new TTraBtn(parent);
  button->setObjectName(name);
  LoadResourceBitmap(button->Bitmap(), picture);
  return button;
}

void TFrmMain::FormCreate(const QStringList& arguments) {
  // No drag is in progress at the start.
  FDrag.MouseOn = false;
  LayoutL->hide();
  LayoutR->hide();
  // Needs FOpener, created before this call, for the player's prober.
  CreateMovieControls();
  BuildSphere(FRig.Mesh1.Data);
  // A single argument is the file to open; none or several show the start-up panorama.
  if (arguments.size() == 1) {
    // The window comes up at once, without a picture until the file is decoded.
    ResetPosition(FRig.Mesh1, FRig.DummyX, FRig.DummyY);
    ArrangeBottomBar();
    OpenStartupArgument(arguments.first());
  } else {
    ResetPosition(FRig.Mesh1, FRig.DummyX, FRig.DummyY);
    LoadStartupTexture();
    // The built-in panorama counts as a picture, so the bottom bar gets the picture layout.
    FExtType = TExtType::Picture;
    ArrangeBottomBar();
  }
  LbVersion->SetText(QStringLiteral("Ver.") + GetFileVersionText());
  ApplyLanguage();
  FOpenFileName = QString::fromStdString(GetFileMask());
}

// Loads the translations, then sets the page link and every button's tooltip and key hint in the
// user's language; the buttons must exist already.
void TFrmMain::ApplyLanguage() {
  LoadTranslations(QLocale());
  // The link is itself a translated text, so each language can name its own page.
  LbURL->SetText(tr("https://mirelo-project.example/orbel/en/", "the product page in the user's language"));
  const struct {
    TTraBtnBase* control;
    const char* text;
    std::optional<TKeyAction> keys;  // the keys that do what the button does
  } hints[] = {
      {TraBtnL, QT_TR_NOOP("Back"), TKeyAction::Back},
      {TraBtnR, QT_TR_NOOP("Next"), TKeyAction::Next},
      {TraBtn1, QT_TR_NOOP("Open"), TKeyAction::Open},
      {TraBtn2, QT_TR_NOOP("Reset Position"), TKeyAction::ResetView},
      {TraBtn4, QT_TR_NOOP("Snapshot"), TKeyAction::Snapshot},
      {TraMediaStart1, QT_TR_NOOP("Play/Pause"), TKeyAction::PlayPause},
      {TraMediaBWard1, QT_TR_NOOP("Backword 10s"), TKeyAction::SkipBack},
      {TraMediaFWard1, QT_TR_NOOP("Forward 30s"), TKeyAction::SkipForward},
      {TraMediaSound1, QT_TR_NOOP("Volume"), std::nullopt},
  };
  for (const auto& hint : hints) {
    // tr looks up the literal marked by QT_TR_NOOP in this class's context; Volume has no key, so
    // its key hint is cleared.
    hint.control->setToolTip(tr(hint.text));
    hint.control->SetKeyHint(hint.keys ? KeyHintText(*hint.keys) : QString());
  }
}

void TFrmMain::CreateMovieControls() {
  // Without a player the error is shown and the window closes once the event loop runs; the
  // controls below are still created, with a null player.
  if (!TMFPlayer::CreateInstance(this, FMediaPlayer)) {
    FMediaPlayer = nullptr;
    ShowErrorMessage(tr("Could not initialize the player object."));
    // Deferred by a zero timer, since the window is neither shown nor in the event loop yet.
    QTimer::singleShot(0, this, &QWidget::close);
  } else {
    FMediaPlayer->SetCaptBitmap(&FTexture);
    FOpener->Prober = FMediaPlayer->Prober();
  }
  // Created with the window as owner, then placed and bound by their Setup.
  auto create = [this]<class T>(T*& control, const char* name, QWidget* parent) {
    control = new T(this);
    control->setObjectName(QString::fromLatin1(name));
    control->Setup(parent, FMediaPlayer);
  };
  create(TraMediaStart1, "TraMediaStart1", LayoutBCRL);
  create(TraMediaBWard1, "TraMediaBWard1", LayoutBCRL);
  create(TraMediaFWard1, "TraMediaFWard1", LayoutBCRL);
  create(TraMediaTrack1, "TraMediaTrack1", LayoutBCR);
  create(TraMediaSound1, "TraMediaSound1", LayoutBCRR);

  // Each pass reads the position at most once, so a paused movie costs next to nothing.
  FMovieIdle.setInterval(kMovieIdleMs);
  // Precise, since the interval is set to land on the next movie frame.
  FMovieIdle.setTimerType(Qt::PreciseTimer);
  connect(&FMovieIdle, &QTimer::timeout, this, &TFrmMain::MovieIdle);
}

void TFrmMain::MovieIdle() {
  // One position read for the whole pass, shared by the bars, the frame pump and the next wake-up.
  TIdleClock clock(FMediaPlayer);
  // The same clock goes to the track bar and the play button, so both see one position.
  TraMediaTrack1->OnIdle(clock);
  TraMediaSound1->OnIdle();
  TraMediaStart1->OnIdle(clock);
  // The view learns whether its pictures move, that is, whether the movie plays.
  Viewport3D1->SetPicturesInMotion(FMediaPlayer && FMediaPlayer->State() == TMediaState::Started);
  FMovieIdle.setInterval(NextMovieIdleMs(clock));
}

int TFrmMain::NextMovieIdleMs(TIdleClock& clock) const {
  // No player: the regular poll.
  if (!FMediaPlayer) return kMovieIdleMs;
  const TCaptureMode flag = FMediaPlayer->DrawFlag();
  if (FMediaPlayer->State() != TMediaState::Started) {
    // At rest only the volume bar follows the player, which needs no haste.
    return flag == TCaptureMode::None && !TraMediaTrack1->IsDown() ? kMovieRestMs : kMovieIdleMs;
  }
  // Any capture mode other than Continuous keeps the regular poll while playing.
  if (flag != TCaptureMode::Continuous) return kMovieIdleMs;
  // A playing movie's next frame is due at a known time: wake just then. A
  // fixed poll would land half its period late on average, and as the next
  // frame is due one interval after the capture, every late pass pushes the
  // rest back and frames are lost. The position was read earlier in the pass:
  // the wall time since counts as played.
  const int64_t left = FMediaPlayer->TimeToNextFrame(clock.Now()) - clock.SinceRead();
  // Already overdue: wake as soon as the timer allows.
  if (left < 0) return 1;
  // left is in 100-nanosecond units, 10,000 to the millisecond: 166,667 (one frame at 60 per
  // second) gives 16 ms. At least 1 so the timer never runs at 0, and at most kPlayingIdleMaxMs.
  return std::clamp(static_cast<int>(left / 10'000), 1, kPlayingIdleMaxMs);
}

void TFrmMain::ArrangeBottomBar() {
  // For a movie the centre group loses its centring and is stretched by margins to hold the player
  // controls too.
  if (FExtType == TExtType::Movie) {
    LayoutBC->SetAlign(TAlignLayout::None);
    ArrangeMovieBar();
    LayoutBCR->show();
    return;
  }
  LayoutBCR->hide();
  LayoutBC->SetAlign(TAlignLayout::Center);
  // Back to the centred 180-by-60 group of three buttons.
  LayoutBC->SetSize(180, 60);
}

void TFrmMain::ArrangeMovieBar() {
  const int w = width();
  // A width of 720 gives a margin of 60 and a 600-pixel group; 820 and up gives 120.
  const int margin = w < 700 ? 30 : w < 760 ? 60 : w < 820 ? 90 : 120;
  LayoutBC->setGeometry(margin, LayoutBC->y(), w - 2 * margin, LayoutBC->height());
}

void TFrmMain::LoadStartupTexture() { LoadResourceBitmap(FTexture, QStringLiteral("IMG_STARTUP")); }

void TFrmMain::SetPanoMetadata(const TPanoMetadata& metadata) {
  FPanoMetadata = metadata;
  // The pose belongs to the picture: it levels the sphere whatever the view.
  FRig.Mesh1.Pose = StartViewOf(metadata).Pose;
  // The panorama's layout tags go to the view.
  Viewport3D1->SetLayout(PanoLayoutOf(metadata));
}

void TFrmMain::ResetView() {
  // Instant, and back to today's view from any projection.
  FAnimation.Stop();
  // Leaves any little-planet or fisheye toggle.
  FSpecialViews.Clear();
  FRig.Lens = {};
  ResetPosition(FRig.Mesh1, FRig.DummyX, FRig.DummyY);
  ResetFieldOfView(FRig.Camera1);
  const QWidget* view = Viewport3D1->Widget();
  // A view of height 0 falls back to aspect 1 rather than dividing by zero.
  const float aspect = view->height() > 0 ? static_cast<float>(view->width()) / static_cast<float>(view->height()) : 1;
  // The tagged start view is applied over the reset, so a reset returns to the view the file opens
  // with.
  ApplyStartView(FRig, StartViewOf(FPanoMetadata), aspect, kNarrowAngle, kWideAngle);
  Viewport3D1->Redraw();
}

void TFrmMain::ToggleOverlays() {
  // LayoutB's visibility within the strip is the toggle's state; the strip itself stays, with its
  // fill cleared, so it can be clicked again.
  const bool shown = LayoutB->isVisibleTo(RectangleB);
  RectangleB->SetFillColor(shown ? kStripHidden : kStripShownAgain);
  LayoutT->setVisible(!shown);
  LayoutB->setVisible(!shown);
  // The side buttons fade by opacity instead of hiding, leaving their own shown or hidden state
  // unchanged.
  LayoutR->SetOpacity(shown ? 0 : 1);
  LayoutL->SetOpacity(shown ? 0 : 1);
}

void TFrmMain::OpenProductPage() { ShellOpen(LbURL->Text()); }

void TFrmMain::Viewport3D1MouseDown(float x, float y) {
  // Any input restarts the decode-ahead idle wait.
  FAhead->Touch();
  // A press takes the view where it is: an animated turn stops there.
  FAnimation.Stop();
  NoteInput();
  FDrag.MouseDown(FRig, x, y);
}

void TFrmMain::Viewport3D1MouseMove(float x, float y) {
  // A move counts only during a drag that MouseDown started.
  if (!FDrag.MouseOn) return;
  FAhead->Touch();
  NoteInput();
  FDrag.MouseMove(FRig, x, y);
  Viewport3D1->Redraw();
}

void TFrmMain::Viewport3D1MouseUp(float x, float y) {
  if (!FDrag.MouseOn) return;
  NoteInput();
  FDrag.MouseUp(FRig, x, y);
  FAutoRotate.Dragged(static_cast<float>(FRig.Yaw() - FDrag.DummyRot.y()));
  Viewport3D1->Redraw();
}

void TFrmMain::Viewport3D1MouseWheel(int wheelDelta, Qt::KeyboardModifiers modifiers) {
  FAhead->Touch();
  FAnimation.Stop();
  NoteInput();
  // Outside the camera lens the wheel scales the projection's field of view, and wheeling up
  // divides by the step, narrowing the view; in the camera lens Ctrl gives one fine zoom step,
  // otherwise the sphere's size changes.
  if (!FRig.Lens.IsCamera())
    FRig.Lens.ScaleFov(wheelDelta > 0 ? 1 / kProjectionFovStep : kProjectionFovStep);  // the projections' range
  else if (modifiers & Qt::ControlModifier)
    FineZoom(FRig, wheelDelta > 0 ? 1 : -1);
  else
    WheelSphere(FRig.Mesh1, wheelDelta);
  Viewport3D1->Redraw();
}

// Every input both tells the auto-rotate and re-times its timer, so the wait before turning starts
// again.
void TFrmMain::NoteInput() {
  FAutoRotate.Input();
  ScheduleAutoRotate();
}

void TFrmMain::ToggleSpecialView(TSpecialViews::TMode mode) {
  // Told whether an animation is running, Toggle gives the pose to animate to: the special view,
  // or back to the view before it.
  const TViewPose target = FSpecialViews.Toggle(mode, FRig, FAnimation.IsRunning());
  FAnimation.Start(FRig, target);
  ShowNotice(FSpecialViews.Mode() == TSpecialViews::TMode::LittlePlanet ? tr("Little planet")
             : FSpecialViews.Mode() == TSpecialViews::TMode::Fisheye    ? tr("Fisheye")
                                                                        : tr("The view you had"));
  Viewport3D1->Redraw();
}

void TFrmMain::ToggleAutoRotate() {
  FAutoRotate.Toggle();
  ScheduleAutoRotate();
  ShowNotice(FAutoRotate.IsOn() ? tr("Auto-rotate on: the view turns after 5 seconds without input")
                                : tr("Auto-rotate off"));
}

void TFrmMain::ScheduleAutoRotate() {
  // About one pixel's turn per frame, however wide the view: a wide one draws less often.
  const QWidget* view = Viewport3D1->Widget();
  // Width and height are at least 1, so a view not yet laid out divides safely.
  const double width = std::max(1, view->width()), aspect = width / std::max(1, view->height());
  // The horizontal field of view in degrees; fov / width is the turn per pixel, so 90 degrees over
  // 1280 pixels is about 0.07.
  const double fov = FRig.Lens.IsCamera() ? HorizontalAngleOf(FRig.Camera1.AngleOfView, aspect)
                                          : FRig.Lens.Fov[TLens::KindOf(FRig.Lens.Main())];
  const int64_t due = FAutoRotate.NextDueNs(fov / width);
  // A negative due time stops the timer.
  if (due < 0) {
    FAutoRotateTimer.stop();
    return;
  }
  // Nanoseconds to milliseconds, kept within the timer's bounds.
  FAutoRotateTimer.start(std::clamp(static_cast<int>(due / 1'000'000), kAutoRotateMinMs, kAutoRotateMaxMs));
}

void TFrmMain::AutoRotateStep() {
  // Redrawn only when the step turned the view; the next step is scheduled either way.
  if (FAutoRotate.Advance(FRig)) Viewport3D1->Redraw();
  ScheduleAutoRotate();
}

void TFrmMain::ShowNotice(const QString& text) {
  LbNotice->SetText(text);
  const QWidget* view = Viewport3D1->Widget();
  // At least 200 pixels, or the text's width plus 16 a side, but never within 20 pixels of either
  // edge; a 150-pixel text in a 640-pixel view gets 200.
  const int width = std::min(view->width() - 40, std::max(200, LbNotice->fontMetrics().horizontalAdvance(text) + 32));
  // Centred across the view, 70 pixels down, below the 60-pixel top overlay.
  RectangleNotice->setGeometry((view->width() - width) / 2, 70, width, 28);
  LbNotice->setGeometry(0, 0, width, 28);
  RectangleNotice->show();
  // Raised above the other overlays; restarting the timer lengthens a notice already up.
  RectangleNotice->raise();
  FNoticeTimer.start();
}

// Empty while no notice is up.
QString TFrmMain::Notice() const { return RectangleNotice->isHidden() ? QString() : LbNotice->Text(); }

void TFrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The window never stays smaller than its design size.
  if (width() < kMinWidth || height() < kMinHeight) {
    // The resize sends another resize event, which does the layout; this pass stops here.
    resize(std::max(width(), kMinWidth), std::max(height(), kMinHeight));
    return;
  }
  // The view fills the whole window.
  if (Viewport3D1) Viewport3D1->Widget()->setGeometry(rect());
  if (FExtType == TExtType::Movie) ArrangeMovieBar();
}

void TFrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Centred on its screen's free area on the first show only; later shows keep the window where it
  // was.
  if (FCentred) return;
  FCentred = true;
  if (const QScreen* screen = this->screen()) {
    // The frame, not the client area, is centred, so the title bar and borders count.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}
