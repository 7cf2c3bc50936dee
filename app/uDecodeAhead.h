#pragma once
// Keeps the Back and Next neighbours of the shown file decoded, so a step to
// them only uploads. Decoding starts once the window has been idle for
// kIdleMs after a file was shown, runs on the idle-priority pool one file at
// a time, and holds at most the two neighbours, none over the budget. GUI
// thread only; the workers reach it through its mailbox.

#include "uOpenJob.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDecodeAhead : public QObject {
  Q_OBJECT

 public:
  static constexpr int kIdleMs = 300;
  // The largest picture kept: 16384 x 8192, the widest panoramas cameras and
  // stitchers make; with two neighbours at most 1 GiB beside the shown one.
  static constexpr int64_t kBudgetBytes = int64_t{512} << 20;

  explicit TDecodeAhead(QObject* parent = nullptr);
  ~TDecodeAhead() override;

  // The pictures held, each time they change once the window has been idle:
  // the view makes their textures ahead too.
  std::function<void(const std::vector<QImage>& pictures)> OnHeld;

  // After an open was shown: wanted are the neighbours now (no movies, not
  // the shown file), shown the picture now on screen (null for anything
  // else). The picture shown before is kept when it is one of the wanted;
  // what is no longer wanted is let go at once.
  void Plan(const QStringList& wanted, TPictureRef shown);
  // The user did something: the idle time starts again (work already out
  // goes on, at idle priority).
  void Touch();
  // An open was asked for: nothing more starts and the decodes still out
  // end at once; what is held stays for the open to use.
  void Stop();

  // The neighbour's picture as decoded ahead (the caller checks it is unchanged).
  TPictureRef Find(const QString& fileName) const;
  QStringList Held() const;
  // Waiting for the idle time, or work out (tests and benchmarks wait for it).
  bool IsWorking() const { return FIdle.isActive() || FOut > 0; }
  void SetBudget(int64_t bytes) { FBudget = bytes; }

 protected:
  void customEvent(QEvent* event) override;

 private:
  void Start();
  void Keep(TPictureRef picture);
  void AnnounceHeld();

  std::shared_ptr<TMailbox> FMailbox;
  QTimer FIdle;
  QStringList FWanted;
  std::vector<TPictureRef> FHeld;  // at most FWanted.size() <= 2
  TPictureRef FShown;  // on screen; shares its pixels with the texture
  int FOut = 0;  // jobs posted whose answer has not come back
  int64_t FBudget = kBudgetBytes;
};
