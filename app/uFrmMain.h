#pragma once
// The main window: one 3D viewport filling the client area, with the top
// bar, the bottom bar of buttons and the Back/Next strips drawn over it.

#include "uBitmap.h"
#include "uFileList.h"
#include "uKeyMap.h"
#include "uPanoMetadata.h"
#include "uSphere.h"
#include "uViewAnimation.h"
#include "uViewMotion.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <memory>

class TDecodeAhead;
class TIdleClock;
class TOpener;
struct TOpenRequest;
struct TOpenResult;
class TMFPlayer;
class TTraMediaBWardFMX;
class TTraMediaFWardFMX;
class TTraMediaSoundFMX;
class TTraMediaStartFMX;
class TTraMediaTrackFMX;
class TLabel;
class TLayout;
class TRectangle;
class TTraBtn;
class TView;
class TViewport3D;

// Which view shows the sphere: the GL viewport, or the null view that draws
// nothing, for window logic where there is no GL context.
enum class TViewKind : uint8_t { GL, Null };


class TFrmMain : public QWidget {
  Q_OBJECT

 public:
  // arguments: the command line without the program's name.
  explicit TFrmMain(const QStringList& arguments, QWidget* parent = nullptr);
  // The same with the view chosen: tests of the window's logic take the null one.
  TFrmMain(const QStringList& arguments, TViewKind view, QWidget* parent = nullptr);
  ~TFrmMain() override;

  // Shows the file on the sphere: a picture, or the start-up panorama and an
  // error box when it cannot be shown. isDialog: opened by the dialog, a drop
  // or the command line (the folder list is rebuilt), not by Back or Next.
  // The file is decoded away from the GUI thread: this returns at once, the
  // window shows the current picture meanwhile, and a newer open replaces
  // this one.
  void TextureOpen(const QString& AFileName, bool isDialog);
  // An open asked for has not been shown yet.
  bool IsOpening() const;
  // Runs the event loop until the open in progress is shown; false on timeout.
  bool WaitForOpen(int timeoutMs = 30000);
  // The neighbours decoded ahead of Back and Next.
  TDecodeAhead& DecodeAhead() { return *FAhead; }
  // Saves the current view, without the overlays, at device-pixel size.
  void Snapshot(const QString& AFileName);

  TExtType ExtType() const { return FExtType; }
  const TFileList& FileList() const { return FFileList; }
  TSceneRig& Rig() { return FRig; }
  TBitmap& Texture() { return FTexture; }
  TView* View() const { return Viewport3D1; }
  // The GL viewport (nullptr with the null view).
  TViewport3D* Viewport() const;
  TMFPlayer* MediaPlayer() const { return FMediaPlayer; }
  // Whether the movie idle handler runs (exactly while a movie is on the sphere).
  bool MovieIdleActive() const { return FMovieIdle.isActive(); }
  // One pass of the movie idle handler: the bars follow the player, a due frame is captured.
  void MovieIdle();

  // What the shown picture or movie says about itself; the view draws by it
  // and resets to its initial view.
  void SetPanoMetadata(const TPanoMetadata& metadata);
  const TPanoMetadata& PanoMetadata() const { return FPanoMetadata; }

  // User actions.
  // Turns the view to where the shown file says it starts (the plain start without tags).
  void ResetView();
  void OpenWithDialog();
  void SaveSnapshotWithDialog();
  void OpenDropped(const QStringList& files);
  void OpenBack();
  void OpenNext();
  void ToggleOverlays();
  void OpenProductPage();
  void ToggleFullScreen();
  void LeaveFullScreen();
  void ToggleMute();

  // The keys' operations: what the button, gesture or wheel notch of the same action does.
  void RunKeyAction(TKeyAction action);
  TKeyTurn& KeyTurn() { return FKeyTurn; }
  TViewAnimation& ViewAnimation() { return FAnimation; }
  TAutoRotate& AutoRotate() { return FAutoRotate; }
  // P and F: the little planet or the fisheye view, animated; again, back.
  void ToggleSpecialView(TSpecialViews::TMode mode);
  void ToggleAutoRotate();
  // The short text shown over the view after P, F and R (empty when hidden).
  QString Notice() const;
  // While a dialog, an error box or a snapshot is in progress keys do
  // nothing; while a picture decodes only Back and Next do (a newer step).
  bool IsBusy() const { return FBusy > 0; }

  static constexpr int kMinWidth = 640;
  static constexpr int kMinHeight = 320;

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate(const QStringList& arguments);
  void OpenStartupArgument(const QString& argument);
  void ShowOpened(const TOpenRequest& request, TOpenResult& result);
  void ShowOpenedFile(const TOpenRequest& request, TOpenResult& result);
  void ShowReaderError(const TOpenRequest& request, const std::exception_ptr& error);
  QStringList Neighbours() const;
  void CreateComponents(TViewKind view);
  TTraBtn* CreateButton(QWidget* parent, const QString& name, const QString& picture);
  void ApplyLanguage();
  void ArrangeBottomBar();
  void ArrangeMovieBar();
  void CreateMovieControls();
  void LoadStartupTexture();

  // viewport input
  void Viewport3D1MouseDown(float x, float y);
  void Viewport3D1MouseMove(float x, float y);
  void Viewport3D1MouseUp(float x, float y);
  void Viewport3D1MouseWheel(int wheelDelta, Qt::KeyboardModifiers modifiers = {});
  void Viewport3D1MouseDoubleClick(Qt::MouseButton button, float x, float y);
  bool Viewport3D1KeyDown(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
  void Viewport3D1KeyUp(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat);
  bool Viewport3D1Frame();
  bool CanRunKeyAction(TKeyAction action) const;
  // Input on the view: auto-rotate stops and waits again.
  void NoteInput();
  void ScheduleAutoRotate();
  void AutoRotateStep();
  void ShowNotice(const QString& text);

  // Marks an open, a dialog or a snapshot in progress; held keys are let go,
  // as their releases may go to a dialog.
  class TBusy {
   public:
    explicit TBusy(TFrmMain& window);
    ~TBusy();
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

   private:
    TFrmMain& FWindow;
  };

  TExtType FExtType = TExtType::Picture;
  TFileList FFileList;
  QString FOpenFileName;                                   // the open dialog's file name
  QString FSaveFileName = QStringLiteral("Snapshot.jpg");  // the save dialog's file name
  TSceneRig FRig;
  TMFPlayer* FMediaPlayer = nullptr;  // the one player; empty when it could not be created
  QTimer FMovieIdle;
  int NextMovieIdleMs(TIdleClock& clock) const;
  static constexpr int kMovieIdleMs = 5;        // a frame asked for, a drag, a movie playing uncaptured
  static constexpr int kMovieRestMs = 50;       // not playing, nothing to capture, no drag
  static constexpr float kProjectionFovStep = 1.15f;  // one wheel notch in the projections from the centre
  static constexpr int kAutoRotateMinMs = 15;   // no more often than a display's frames
  static constexpr int kAutoRotateMaxMs = 5000;
  static constexpr int kPlayingIdleMaxMs = 15;  // the bars' own updates while playing
  TDragState FDrag;
  TKeyTurn FKeyTurn;
  TViewAnimation FAnimation;
  TSpecialViews FSpecialViews;
  TAutoRotate FAutoRotate;
  QTimer FAutoRotateTimer;  // runs only while auto-rotate is on
  QTimer FNoticeTimer;
  int FBusy = 0;
  TBitmap FTexture;  // what the sphere shows
  std::unique_ptr<TDecodeAhead> FAhead;
  std::unique_ptr<TOpener> FOpener;  // goes first: no result reaches a window being destroyed
  TPanoMetadata FPanoMetadata;
  bool FCentred = false;

  // components, in creation order
  TView* Viewport3D1 = nullptr;
  TLayout* LayoutR = nullptr;
  TTraBtn* TraBtnR = nullptr;
  TLayout* LayoutL = nullptr;
  TTraBtn* TraBtnL = nullptr;
  TRectangle* RectangleB = nullptr;
  TLayout* LayoutB = nullptr;
  TLayout* LayoutBC = nullptr;
  TLayout* LayoutBCL = nullptr;
  TTraBtn* TraBtn1 = nullptr;
  TTraBtn* TraBtn2 = nullptr;
  TTraBtn* TraBtn4 = nullptr;
  TLayout* LayoutBCR = nullptr;
  TLayout* LayoutBCRL = nullptr;
  TLayout* LayoutBCRR = nullptr;
  TLayout* LayoutT = nullptr;
  TLayout* LayoutBL = nullptr;
  TLabel* LbApp = nullptr;
  TLabel* LbMireloProject = nullptr;
  TLabel* LbVersion = nullptr;
  TLabel* LbURL = nullptr;
  TRectangle* RectangleNotice = nullptr;
  TLabel* LbNotice = nullptr;
  TTraMediaStartFMX* TraMediaStart1 = nullptr;
  TTraMediaBWardFMX* TraMediaBWard1 = nullptr;
  TTraMediaFWardFMX* TraMediaFWard1 = nullptr;
  TTraMediaTrackFMX* TraMediaTrack1 = nullptr;
  TTraMediaSoundFMX* TraMediaSound1 = nullptr;
};
