#pragma once
// An X client of its own that watches a patch of a window on the screen:
// the time a change first reaches the screen, as another program reading the
// display would see it, not as the viewer's own callbacks report it.

#include <QRect>
#include <QWidget>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

class TScreenWatcher {
 public:
  using TClock = std::chrono::steady_clock;

  // patch: in the window's device pixels.
  TScreenWatcher(const QWidget& window, const QRect& patch)
      : FConnection(xcb_connect(nullptr, nullptr)), FWindow(static_cast<xcb_window_t>(window.winId())),
        FPatch(patch) {}
  ~TScreenWatcher() {
    Stop();
    xcb_disconnect(FConnection);
  }
  TScreenWatcher(const TScreenWatcher&) = delete;
  TScreenWatcher& operator=(const TScreenWatcher&) = delete;

  bool IsValid() const { return xcb_connection_has_error(FConnection) == 0 && !Read().empty(); }

  // Takes the patch as it is now and watches it on another thread until it differs.
  void Start() {
    Stop();
    FBaseline = Read();
    FChanged = false;
    FWatching = true;
    FThread = std::thread([this] {
      while (FWatching) {
        if (Read() == FBaseline) {
          std::this_thread::sleep_for(std::chrono::microseconds(250));  // leaves the display server time to draw
          continue;
        }
        FChangedAt = TClock::now();
        FChanged = true;
        return;
      }
    });
  }
  bool Changed() const { return FChanged; }
  TClock::time_point ChangedAt() const { return FChangedAt; }
  void Stop() {
    FWatching = false;
    if (FThread.joinable()) FThread.join();
  }

 private:
  std::vector<uint8_t> Read() const {
    xcb_get_image_cookie_t cookie =
        xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FWindow, static_cast<int16_t>(FPatch.x()),
                      static_cast<int16_t>(FPatch.y()), static_cast<uint16_t>(FPatch.width()),
                      static_cast<uint16_t>(FPatch.height()), ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(xcb_get_image_reply(FConnection, cookie, nullptr),
                                                                       &std::free);
    if (!reply) return {};
    const uint8_t* data = xcb_get_image_data(reply.get());
    return std::vector<uint8_t>(data, data + xcb_get_image_data_length(reply.get()));
  }

  xcb_connection_t* FConnection;
  xcb_window_t FWindow;
  QRect FPatch;
  std::vector<uint8_t> FBaseline;
  std::thread FThread;
  std::atomic<bool> FWatching{false}, FChanged{false};
  TClock::time_point FChangedAt;
};
