#include "uDecodeAhead.h"

#include <QThreadPool>

#include <algorithm>

namespace {

const QEvent::Type kDecodedAhead = static_cast<QEvent::Type>(QEvent::registerEventType());

struct TAheadAnswer {
  QString FileName;
  TPictureRef Picture;  // null: not kept
};
using TAheadEvent = TValueEvent<TAheadAnswer>;

}  // namespace

TDecodeAhead::TDecodeAhead(QObject* parent) : QObject(parent), FMailbox(std::make_shared<TMailbox>(this)) {
  FIdle.setSingleShot(true);
  FIdle.setInterval(kIdleMs);
  connect(&FIdle, &QTimer::timeout, this, &TDecodeAhead::Start);
}

TDecodeAhead::~TDecodeAhead() {
  FMailbox->Close();  // what runs ends, what has not started does not start
}

void TDecodeAhead::Plan(const QStringList& wanted, TPictureRef shown) {
  ++FMailbox->Generation;
  FWanted = wanted;
  std::erase_if(FHeld, [&](const TPictureRef& held) { return !FWanted.contains(held->FileName); });
  // The picture that was on screen is decoded already: after a step it is
  // the neighbour the user came from.
  if (FShown && FWanted.contains(FShown->FileName)) Keep(FShown);
  FShown = std::move(shown);
  FIdle.start();
}

void TDecodeAhead::Touch() {
  if (FIdle.isActive()) FIdle.start();
}

void TDecodeAhead::Stop() {
  FMailbox->Supersede();  // the user leaves these neighbours: their decodes end now
  FIdle.stop();
}

TPictureRef TDecodeAhead::Find(const QString& fileName) const {
  for (const TPictureRef& held : FHeld)
    if (held->FileName == fileName) return held;
  return nullptr;
}

QStringList TDecodeAhead::Held() const {
  QStringList names;
  for (const TPictureRef& held : FHeld) names << held->FileName;
  return names;
}

void TDecodeAhead::Keep(TPictureRef picture) {
  if (picture->Bytes() > FBudget || Find(picture->FileName)) return;
  FHeld.push_back(std::move(picture));
}

void TDecodeAhead::AnnounceHeld() {
  if (!OnHeld) return;
  std::vector<QImage> pictures;
  for (const TPictureRef& held : FHeld) pictures.push_back(held->Picture);
  OnHeld(pictures);
}

void TDecodeAhead::Start() {
  AnnounceHeld();  // what was kept from the step before, and no more what was let go
  const uint64_t generation = FMailbox->Generation;
  for (const QString& fileName : FWanted) {
    if (Find(fileName)) continue;
    ++FOut;
    AheadPool().start([mailbox = FMailbox, generation, fileName, budget = FBudget, stop = FMailbox->DecodeStop()] {
      TAheadAnswer answer{fileName, nullptr};
      // An open came since, or the window went: this is no longer wanted.
      if (mailbox->Generation == generation) answer.Picture = RunDecodeAhead(fileName, budget, stop);
      mailbox->Post(new TAheadEvent(kDecodedAhead, generation, std::move(answer)));
    });
  }
}

void TDecodeAhead::customEvent(QEvent* event) {
  if (event->type() != kDecodedAhead) return;
  auto* answer = static_cast<TAheadEvent*>(event);
  --FOut;
  TPictureRef& picture = answer->Value.Picture;
  // Late is fine while it is still a neighbour; the open checks it is unchanged.
  if (!picture || !FWanted.contains(picture->FileName)) return;
  Keep(std::move(picture));
  // Arrived after an open asked for something else: that open plans anew.
  if (answer->Generation == FMailbox->Generation) AnnounceHeld();
}
