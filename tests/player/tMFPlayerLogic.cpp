// The player's bookkeeping against a scripted session: pending marks,
// coalescing, seeks, rates, the end of a movie and the messages it sends.
#include "tFakeSession.h"
#include "uMFPlayer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// One player on a fake session, with the messages it sent.
struct THarness {
  // The harness and the fake platform share S. Tests script events and read recorded session calls
  // through the same state the player's session uses.
  std::shared_ptr<TFakeSessionState> S = std::make_shared<TFakeSessionState>();
  std::shared_ptr<TFakePlatform> platform = std::make_shared<TFakePlatform>(S);
  // CreateInstance fills this pointer, and the destructor gives it back through _Release.
  TMFPlayer* P = nullptr;
  std::vector<std::pair<TMFMsgType, bool>> messages;
  // The handle from SubscribeToMessage is kept so the destructor can unsubscribe before the
  // captured this goes away.
  int subscription = 0;

  THarness() {
    // With P still null, creation is expected to succeed. CreateInstanceRefusesAnOccupiedVariable
    // covers the refused cases.
    EXPECT_TRUE(TMFPlayer::CreateInstance(nullptr, P, platform));
    subscription = TMessageManager::DefaultManager().SubscribeToMessage<TMFMessage>(
        [this](const void*, const TMFMessage& m) { messages.emplace_back(m.Msg(), m.Cnt().hr); });
  }
  ~THarness() {
    // Unsubscribing first means releasing the player cannot deliver a message into a harness that
    // is being destroyed.
    TMessageManager::DefaultManager().Unsubscribe(subscription);
    if (P) P->_Release();
  }

  static void Pump() {
    // Handling one event may post another (the end of the movie).
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
  }
  // Status defaults to S_OK; tests pass a failing HRESULT to see how the player treats a rejected
  // confirmation.
  void Raise(uint32_t type, HRESULT status = S_OK) {
    S->Raise(type, status);
    Pump();
  }
  // Opens a movie and lets it come to rest paused on its first frame.
  void OpenPaused() {
    ASSERT_TRUE(P->OpenURL("movie.mp4"));
    S->RaiseTopologyReady();
    Pump();
    // Once the topology is ready, the player issues Start. After the start is confirmed it asks
    // for Pause so the movie rests on its first frame. These asserts pin that order.
    ASSERT_EQ(S->calls.back(), "Start");
    Raise(MESessionStarted);
    ASSERT_EQ(S->calls.back(), "Pause");
    Raise(MESessionPaused);
    ASSERT_EQ(P->State(), TMediaState::Paused);
    ASSERT_EQ(P->PendingMark(), PendingNone);
    // Clearing the recorded calls and messages makes each test's expectations count only what
    // follows the setup.
    S->calls.clear();
    messages.clear();
  }
  void Playing() {
    OpenPaused();
    // Starting from rest, one confirmed Start leaves the player playing with nothing pending.
    ASSERT_TRUE(P->MovieStart());
    Raise(MESessionStarted);
    ASSERT_EQ(P->State(), TMediaState::Started);
    S->calls.clear();
    messages.clear();
  }
  int Count(TMFMsgType type, bool hr = true) const {
    int n = 0;
    // Only MFMedia entries are also filtered by their hr flag; for any other type the hr argument
    // is ignored. With (MFMedia,true), (MFMedia,false) and (MFEnded,false) recorded,
    // Count(MFMedia) is 1 and Count(MFEnded) is 1.
    for (const auto& [t, h] : messages) n += t == type && (type != TMFMsgType::MFMedia || h == hr);
    return n;
  }
};

TEST(PlayerLogic, PendingMarkFollowsCommandsAndConfirmations) {
  struct Row {
    const char* name;
    std::function<void(THarness&)> steps;
    TPending mark;
    Calls calls;  // what the session received during the steps
  };
  // A seek while paused sends StartAt and Pause together and leaves the mark on the command,
  // because the pause must still follow. A seek while playing marks PendingSeek with only StartAt
  // sent.
  const std::vector<Row> rows = {
      {"start accepted", [](THarness& h) { h.P->MovieStart(); }, PendingCommand, {"Start"}},
      {"pause accepted", [](THarness& h) { h.Playing(); h.P->MoviePause(); }, PendingCommand, {"Pause"}},
      {"stop accepted while paused", [](THarness& h) { EXPECT_TRUE(h.P->MovieStop()); }, PendingCommand, {"Stop"}},
      {"seek while playing", [](THarness& h) { h.Playing(); h.P->MovieSeekAbs(30'000'000); }, PendingSeek,
       {"StartAt 30000000"}},
      {"seek while paused", [](THarness& h) { h.P->MovieSeekAbs(30'000'000); }, PendingCommand,
       {"StartAt 30000000", "Pause"}},
      {"start confirmed", [](THarness& h) { h.P->MovieStart(); h.Raise(MESessionStarted); }, PendingNone,
       {"Start"}},
      {"seek confirmed",
       [](THarness& h) {
         h.Playing();
         h.P->MovieSeekAbs(30'000'000);
         h.Raise(MESessionStarted);
       },
       PendingNone, {"StartAt 30000000"}},
      {"failed confirmation keeps the mark and queues what follows",
       [](THarness& h) {
         h.P->MovieStart();
         // The start is refused, so its mark is not cleared. The later pause and seek wait queued,
         // and only Start reaches the session.
         h.Raise(MESessionStarted, E_FAIL);
         h.P->MoviePause();
         h.P->MovieSeekAbs(10);
       },
       PendingCommand, {"Start"}},
      {"open resets", [](THarness& h) { h.P->MovieStart(); h.P->OpenURL("next.mp4"); }, PendingNone,
       {"Start", "Close", "Shutdown", "SetTopology next.mp4"}},
  };
  for (const Row& row : rows) {
    // Each row gets a fresh harness opened paused, and SCOPED_TRACE labels any failure with the
    // row's name.
    SCOPED_TRACE(row.name);
    THarness h;
    h.OpenPaused();
    row.steps(h);
    EXPECT_EQ(h.P->PendingMark(), row.mark);
    EXPECT_EQ(h.S->calls, row.calls);
  }
}

TEST(PlayerLogic, TwoSeeksBeforeTheConfirmationIssueOnlyTheLast) {
  THarness h;
  h.Playing();
  ASSERT_TRUE(h.P->MovieSeekAbs(10'000'000));
  ASSERT_TRUE(h.P->MovieSeekAbs(20'000'000));
  ASSERT_TRUE(h.P->MovieSeekAbs(30'000'000));
  // CurrentTime reports the newest queued target at once, before any confirmation.
  EXPECT_EQ(h.P->CurrentTime(), 30'000'000);  // the queued target, at once
  EXPECT_EQ(h.S->calls, Calls{"StartAt 10000000"});
  h.Raise(MESessionStarted);
  // The second seek was replaced in the queue by the third, so 20,000,000 is never sent; the
  // confirmation issues only the last target.
  EXPECT_EQ(h.S->calls, (Calls{"StartAt 10000000", "StartAt 30000000"}));
  EXPECT_EQ(h.P->CurrentTime(), 30'000'000);
  // Nothing is left queued once the coalesced seek has gone out.
  EXPECT_EQ(h.P->QueuedRequest().command, CmdNone);
}

TEST(PlayerLogic, PauseWaitsBehindAStartAndALaterStartReplacesIt) {
  THarness h;
  h.OpenPaused();
  ASSERT_TRUE(h.P->MovieStart());
  ASSERT_TRUE(h.P->MoviePause());
  EXPECT_EQ(h.S->calls, Calls{"Start"});
  h.Raise(MESessionStarted);
  // The pause waited behind the unconfirmed start and goes out only after MESessionStarted.
  EXPECT_EQ(h.S->calls, (Calls{"Start", "Pause"}));
  h.Raise(MESessionPaused);
  EXPECT_EQ(h.P->State(), TMediaState::Paused);

  h.S->calls.clear();
  ASSERT_TRUE(h.P->MovieStart());
  ASSERT_TRUE(h.P->MoviePause());
  ASSERT_TRUE(h.P->MovieStart());
  h.Raise(MESessionStarted);
  // Start, pause, start before the confirmation: the later start replaces the queued pause. The
  // session sees two Starts and no Pause.
  EXPECT_EQ(h.S->calls, (Calls{"Start", "Start"}));
}

// A start or pause given while a seek waits queued decides how the seek
// ends; it never replaces the seek.
TEST(PlayerLogic, AStartOrPauseQueuedBehindASeekKeepsTheSeek) {
  {
    SCOPED_TRACE("pause, seek, start before the pause is confirmed: plays from the target");
    THarness h;
    h.Playing();
    ASSERT_TRUE(h.P->MoviePause());
    ASSERT_TRUE(h.P->MovieSeekAbs(30'000'000));
    ASSERT_TRUE(h.P->MovieStart());
    EXPECT_EQ(h.P->CurrentTime(), 30'000'000);
    h.Raise(MESessionPaused);
    // The pause was in flight, so the seek waited. Its confirmation sends StartAt 30000000 with no
    // Pause after it, because the later start decided the seek ends playing.
    EXPECT_EQ(h.S->calls, (Calls{"Pause", "StartAt 30000000"}));
    h.Raise(MESessionStarted);
    EXPECT_EQ(h.P->State(), TMediaState::Started);
    EXPECT_EQ(h.P->PendingMark(), PendingNone);
  }
  {
    SCOPED_TRACE("playing seek in flight, another seek, then pause: rests paused at the second target");
    THarness h;
    h.Playing();
    ASSERT_TRUE(h.P->MovieSeekAbs(10'000'000));
    ASSERT_TRUE(h.P->MovieSeekAbs(40'000'000));
    ASSERT_TRUE(h.P->MoviePause());
    h.Raise(MESessionStarted);
    // The first confirmation sends the queued second target, then the Pause that decides the seek
    // ends at rest.
    EXPECT_EQ(h.S->calls, (Calls{"StartAt 10000000", "StartAt 40000000", "Pause"}));
    h.Raise(MESessionStarted);
    h.Raise(MESessionPaused);
    EXPECT_EQ(h.P->State(), TMediaState::Paused);
    EXPECT_EQ(h.P->PendingMark(), PendingNone);
  }
}

TEST(PlayerLogic, ConfirmationOfAnotherCommandChangesNothing) {
  THarness h;
  h.Playing();
  ASSERT_TRUE(h.P->MoviePause());
  h.Raise(MESessionStarted);
  // A Started event while a pause is pending is not taken as its confirmation; the mark and the
  // pause in force both stay.
  EXPECT_EQ(h.P->PendingMark(), PendingCommand);
  EXPECT_EQ(h.P->StateInForce().command, CmdPause);
  h.Raise(MESessionStopped);
  // Stopped does not match either; only the Paused event clears the mark.
  EXPECT_EQ(h.P->PendingMark(), PendingCommand);
  h.Raise(MESessionPaused);
  EXPECT_EQ(h.P->PendingMark(), PendingNone);
  // Unmatched confirmations make the player send nothing new.
  EXPECT_EQ(h.S->calls, Calls{"Pause"});
}

TEST(PlayerLogic, SeekWhilePausedStaysPausedUntilThePauseIsConfirmed) {
  THarness h;
  h.OpenPaused();
  ASSERT_TRUE(h.P->MovieSeekAbs(50'000'000));
  // Seeking while paused needs a StartAt followed at once by a Pause to keep the movie at rest.
  EXPECT_EQ(h.S->calls, (Calls{"StartAt 50000000", "Pause"}));
  // State reports Paused throughout, even between the two calls.
  EXPECT_EQ(h.P->State(), TMediaState::Paused);
  h.Raise(MESessionStarted);
  // The Started event answers the StartAt, but the mark stays on the Pause until MESessionPaused
  // arrives.
  EXPECT_EQ(h.P->PendingMark(), PendingCommand);
  h.Raise(MESessionPaused);
  EXPECT_EQ(h.P->PendingMark(), PendingNone);
  EXPECT_EQ(h.P->State(), TMediaState::Paused);
}

TEST(PlayerLogic, SkipsClampToZeroAndTheFullDuration) {
  struct Row {
    const char* name;
    int64_t duration;  // what the session reports; 0 when it could not read it
    int64_t time;
    int64_t skip;      // forward when positive
    const char* call;
  };
  const std::vector<Row> rows = {
      {"forward past the end: the full duration, not MediaLength", 100'000'000, 90'000'000, 300'000'000,
       "StartAt 100000000"},
      {"backward before the start", 100'000'000, 20'000'000, -100'000'000, "StartAt 0"},
      {"forward within", 100'000'000, 20'000'000, 30'000'000, "StartAt 50000000"},
      {"unknown duration: forward is not held at 0", 0, 20'000'000, 300'000'000, "StartAt 320000000"},
      {"unknown duration: backward", 0, 50'000'000, -10'000'000, "StartAt 40000000"},
      {"unknown duration: backward before the start", 0, 5'000'000, -10'000'000, "StartAt 0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    THarness h;
    // Duration is set before the open so the opened movie reports it. The position is set after,
    // so the skip starts from it.
    h.S->duration = row.duration;
    h.Playing();
    h.S->time = row.time;
    // MovieBackward takes a positive amount, so a negative skip is negated.
    ASSERT_TRUE(row.skip >= 0 ? h.P->MovieForward(row.skip) : h.P->MovieBackward(-row.skip));
    EXPECT_EQ(h.S->calls, Calls{row.call});
  }
}

TEST(PlayerLogic, StartAtTheEndRestartsFromZero) {
  THarness h;
  h.OpenPaused();
  // This test and the one above use ten million units per second, as the existing comment implies.
  EXPECT_EQ(h.P->MediaLength(), 90'000'000);  // one second short of the duration
  h.S->time = 90'000'000;
  ASSERT_TRUE(h.P->MovieStart());
  // The position equals MediaLength, so play restarts from 0 instead of resuming at the end.
  EXPECT_EQ(h.S->calls, Calls{"StartAt 0"});

  THarness unknownLength;
  unknownLength.S->duration = 0;
  unknownLength.OpenPaused();
  unknownLength.S->time = 90'000'000;
  ASSERT_TRUE(unknownLength.P->MovieStart());
  // With no duration there is no end to compare the position against, so a plain Start is issued.
  EXPECT_EQ(unknownLength.S->calls, Calls{"Start"});
}

TEST(PlayerLogic, ForwardToReverseWhilePlayingStopsAndRestartsWhereItWas) {
  THarness h;
  h.Playing();
  h.S->time = 50'000'000;
  ASSERT_TRUE(h.P->MovieFastRewind());
  // Turning to reverse while playing needs a stop first; the position is kept so play can resume
  // from it.
  EXPECT_EQ(h.S->calls, (Calls{"Stop", "SetRate -1"}));
  EXPECT_EQ(h.P->RequestedRate(), -1.0f);
  h.Raise(MESessionStopped);
  // The Stopped confirmation triggers the restart at the saved position of 50,000,000, now at rate
  // -1.
  EXPECT_EQ(h.S->LastCall(), "StartAt 50000000");
  EXPECT_EQ(h.P->State(), TMediaState::Started);
  h.Raise(MESessionStarted);

  ASSERT_TRUE(h.P->MovieFastRewind());
  EXPECT_EQ(h.S->LastCall(), "SetRate -2");
  ASSERT_TRUE(h.P->MovieFastRewind());
  // While already in reverse, each rewind doubles the negative rate.
  EXPECT_EQ(h.S->LastCall(), "SetRate -4");
  ASSERT_TRUE(h.P->MovieFastForward());  // from reverse: back to normal speed
  // Fast forward from any reverse rate returns to 1 rather than doubling.
  EXPECT_EQ(h.S->LastCall(), "SetRate 1");
}

TEST(PlayerLogic, ForwardToReverseWhilePausedFailsAndChangesNothing) {
  THarness h;
  h.OpenPaused();
  // Reverse is refused while paused: nothing is sent, and both the requested rate and the rate in
  // force stay 1.
  EXPECT_FALSE(h.P->MovieFastRewind());
  EXPECT_TRUE(h.S->calls.empty());
  EXPECT_EQ(h.P->RequestedRate(), 1.0f);
  EXPECT_EQ(h.P->StateInForce().fRate, 1.0f);
  EXPECT_EQ(h.P->State(), TMediaState::Paused);
}

TEST(PlayerLogic, FastForwardDoublesUntilRefused) {
  THarness h;
  h.Playing();
  for (const char* expected : {"SetRate 2", "SetRate 4", "SetRate 8"}) {
    ASSERT_TRUE(h.P->MovieFastForward());
    EXPECT_EQ(h.S->LastCall(), expected);
  }
  // The fake session refuses a rate of 16, so the call fails and the requested rate stays at the
  // last accepted 8.
  EXPECT_FALSE(h.P->MovieFastForward());  // 16 is not supported
  EXPECT_EQ(h.P->RequestedRate(), 8.0f);
}

TEST(PlayerLogic, RateAndCapabilityEventsKeepTheBookkeeping) {
  // Unlike Raise, this lambda sends a whole TSessionEvent, so tests can carry a rate or capability
  // value with it.
  auto raise = [](THarness& h, TSessionEvent event) {
    h.S->Raise(event);
    THarness::Pump();
  };
  auto rateChanged = [](HRESULT status, float rate) {
    TSessionEvent event;
    event.Type = MESessionRateChanged;
    event.Status = status;
    event.HasRate = true;
    event.Rate = rate;
    return event;
  };
  auto capsChanged = [](bool hasCaps, uint32_t caps) {
    TSessionEvent event;
    event.Type = MESessionCapabilitiesChanged;
    event.HasCaps = hasCaps;
    event.Caps = caps;
    return event;
  };
  struct Row {
    const char* name;
    std::function<void(THarness&)> steps;  // from playing at rate 1
    float rateInForce;
    float requested;
    Calls calls;
    TPending mark;
    bool canSeek;
  };
  const std::vector<Row> rows = {
      {"a rate asked while a seek is in flight waits",
       [](THarness& h) {
         h.P->MovieSeekAbs(30'000'000);
         EXPECT_TRUE(h.P->MovieFastForward());
       },
       1.0f, 2.0f, {"StartAt 30000000"}, PendingSeek, true},
      {"then comes with the seek's confirmation, and the start is given again",
       [](THarness& h) {
         h.P->MovieSeekAbs(30'000'000);
         EXPECT_TRUE(h.P->MovieFastForward());
         h.Raise(MESessionStarted);
       },
       2.0f, 2.0f, {"StartAt 30000000", "SetRate 2", "Start"}, PendingCommand, true},
      {"a confirmed rate change keeps the rate",
       [&](THarness& h) {
         EXPECT_TRUE(h.P->MovieFastForward());
         raise(h, rateChanged(S_OK, 2.0f));
       },
       2.0f, 2.0f, {"SetRate 2"}, PendingNone, true},
      {"a failed rate change: the rate the session kept is in force",
       [&](THarness& h) {
         EXPECT_TRUE(h.P->MovieFastForward());
         raise(h, rateChanged(E_FAIL, 1.0f));
       },
       1.0f, 2.0f, {"SetRate 2"}, PendingNone, true},
      {"capabilities without seeking",
       [&](THarness& h) { raise(h, capsChanged(true, MFSESSIONCAP_START | MFSESSIONCAP_PAUSE)); }, 1.0f, 1.0f,
       {}, PendingNone, false},
      {"capabilities with seeking again",
       [&](THarness& h) {
         raise(h, capsChanged(true, MFSESSIONCAP_START));
         raise(h, capsChanged(true, MFSESSIONCAP_SEEK));
       },
       1.0f, 1.0f, {}, PendingNone, true},
      {"a capabilities event without its value changes nothing",
       [&](THarness& h) { raise(h, capsChanged(false, 0)); }, 1.0f, 1.0f, {}, PendingNone, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    THarness h;
    h.Playing();
    row.steps(h);
    EXPECT_EQ(h.P->StateInForce().fRate, row.rateInForce);
    EXPECT_EQ(h.P->RequestedRate(), row.requested);
    EXPECT_EQ(h.S->calls, row.calls);
    EXPECT_EQ(h.P->PendingMark(), row.mark);
    EXPECT_EQ(h.P->CanSeek(), row.canSeek);
    // No row leaves the started state, whatever the rate or capability outcome.
    EXPECT_EQ(h.P->State(), TMediaState::Started);
  }
}

TEST(PlayerLogic, EndOfPresentationParksPausedAtTheEnd) {
  THarness h;
  h.Playing();
  h.S->time = 98'000'000;
  h.Raise(MEEndOfPresentation);
  h.Raise(MESessionEnded);
  EXPECT_EQ(h.P->State(), TMediaState::Paused);
  // The position read at the end, 98,000,000, becomes the media length.
  EXPECT_EQ(h.P->MediaLength(), 98'000'000);
  EXPECT_EQ(h.Count(TMFMsgType::MFEnded), 1);
  // Each of the two raised events yields one successful MFMedia message, besides the single
  // MFEnded.
  EXPECT_EQ(h.Count(TMFMsgType::MFMedia, true), 2);
  EXPECT_EQ(h.S->calls, Calls{"Pause"});
  // The next play starts again from the beginning.
  h.Raise(MESessionPaused);
  ASSERT_TRUE(h.P->MovieStart());
  // The resting position now equals MediaLength, so the next play restarts from 0.
  EXPECT_EQ(h.S->LastCall(), "StartAt 0");
}

// A movie with no position to read at its end ended at its duration: it
// rests paused there, and play starts it again.
TEST(PlayerLogic, EndOfPresentationWithoutAPositionRestsPausedAtTheDuration) {
  THarness h;
  h.Playing();
  // The position cannot be read, so MediaLength falls back to the duration of 100,000,000.
  h.S->timeStatus = E_FAIL;
  h.Raise(MEEndOfPresentation);
  h.Raise(MESessionEnded);
  EXPECT_EQ(h.P->State(), TMediaState::Paused);
  EXPECT_EQ(h.P->MediaLength(), 100'000'000);
  EXPECT_EQ(h.Count(TMFMsgType::MFEnded), 1);
  EXPECT_EQ(h.S->calls, Calls{"Pause"});
  h.Raise(MESessionPaused);
  h.S->timeStatus = S_OK;
  h.S->time = 100'000'000;
  ASSERT_TRUE(h.P->MovieStart());
  // Resuming at the duration counts as at the end, so play restarts from 0.
  EXPECT_EQ(h.S->LastCall(), "StartAt 0");
}

TEST(PlayerLogic, EndOfPresentationAtPositionZeroSendsNoEndMessage) {
  THarness h;
  h.Playing();
  h.S->time = 0;
  h.Raise(MEEndOfPresentation);
  // An end reported at position 0 leaves the player stopped, with no end message and no session
  // call.
  EXPECT_EQ(h.P->State(), TMediaState::Stopped);
  EXPECT_EQ(h.Count(TMFMsgType::MFEnded), 0);
  EXPECT_TRUE(h.S->calls.empty());
}

TEST(PlayerLogic, EveryEventGivesExactlyOneMediaMessage) {
  struct Row {
    uint32_t type;
    HRESULT status;
    bool hr;
  };
  const std::vector<Row> rows = {
      {MEError, E_FAIL, false},
      {MESessionStarted, E_FAIL, false},
      {MESessionPaused, E_FAIL, false},
      {MESessionTopologyStatus, MF_E_TOPO_CODEC_NOT_FOUND, false},
      {MEEndOfPresentation, E_FAIL, false},
      {MENewPresentation, E_FAIL, false},
      {999, E_FAIL, false},
      {999, S_OK, true},
      {MESessionStopped, S_OK, true},
      {MESessionCapabilitiesChanged, S_OK, true},
  };
  for (const Row& row : rows) {
    // The trace shows the row's event type as a number.
    SCOPED_TRACE(row.type);
    THarness h;
    h.OpenPaused();
    h.Raise(row.type, row.status);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].first, TMFMsgType::MFMedia);
    EXPECT_EQ(h.messages[0].second, row.hr);
  }
}

TEST(PlayerLogic, TopologyStatusOtherThanReadyChangesNothing) {
  THarness h;
  ASSERT_TRUE(h.P->OpenURL("movie.mp4"));
  h.S->calls.clear();
  // The argument gives a topology status other than ready. The player stays OpenPending, issues
  // nothing and reports no video.
  h.S->RaiseTopologyReady(400);
  h.Pump();
  EXPECT_EQ(h.P->State(), TMediaState::OpenPending);
  EXPECT_TRUE(h.S->calls.empty());
  EXPECT_FALSE(h.P->HasVideo());
}

TEST(PlayerLogic, EventsOfAClosedSessionAreDropped) {
  THarness h;
  h.OpenPaused();
  // The callback of the first session is kept so that it can deliver an event after the next open
  // replaced it.
  const IMediaSession::Callback old = h.S->callback;
  ASSERT_TRUE(h.P->OpenURL("next.mp4"));
  h.S->calls.clear();
  TSessionEvent ready;
  ready.Type = MESessionTopologyStatus;
  ready.HasTopologyStatus = true;
  ready.TopologyStatus = MF_TOPOSTATUS_READY;
  old(ready);
  h.Pump();
  EXPECT_EQ(h.P->State(), TMediaState::OpenPending);
  EXPECT_TRUE(h.S->calls.empty());
  // The ready status from the replaced session is dropped entirely: no state change, no session
  // call, no message.
  EXPECT_TRUE(h.messages.empty());
}

TEST(PlayerLogic, FrameIsDueAfterMoreThanOneFrameInterval) {
  THarness h;  // 25 frames/s: 400,000 per frame
  h.OpenPaused();
  h.P->SetDrawTime(0);
  // A frame is due only after strictly more than one interval: 400,000 is not enough, 400,001 is.
  EXPECT_FALSE(h.P->CanMediaIdle(400'000));
  EXPECT_TRUE(h.P->CanMediaIdle(400'001));
  // The distance counts in either direction, so a clock moved backwards also makes a frame due.
  EXPECT_TRUE(h.P->CanMediaIdle(-400'001));  // backwards too

  THarness noRate;
  noRate.platform->info.Fps = 0;
  noRate.OpenPaused();
  // With no frame rate, no frame ever becomes due, however far apart the times are.
  EXPECT_FALSE(noRate.P->CanMediaIdle(1'000'000'000'000));
}

// The window sleeps until the next frame is due: waking one unit early
// would find nothing due, one unit late would show that frame late.
TEST(PlayerLogic, TimeToNextFrameEndsWhereAFrameBecomesDue) {
  for (double fps : {25.0, 30.0, 29.97, 59.94}) {
    THarness h;
    h.platform->info.Fps = fps;
    h.OpenPaused();
    h.P->SetDrawTime(1'000'000);
    // By the previous test, at 25 fps this gives 400,001: the first time a frame is due.
    const int64_t left = h.P->TimeToNextFrame(1'000'000);
    EXPECT_GT(left, 0) << fps;
    EXPECT_FALSE(h.P->CanMediaIdle(1'000'000 + left - 1)) << fps;
    EXPECT_TRUE(h.P->CanMediaIdle(1'000'000 + left)) << fps;
    EXPECT_EQ(h.P->TimeToNextFrame(1'000'000 + left), 0) << fps;
  }
  THarness noRate;
  noRate.platform->info.Fps = 0;
  noRate.OpenPaused();
  // -1 marks that no frame will come due at all.
  EXPECT_EQ(noRate.P->TimeToNextFrame(0), -1);
}

TEST(PlayerLogic, FailedOpenLeavesNoFileAndReportsNoDuration) {
  THarness h;
  std::vector<int64_t> durations;
  h.P->DurationSet = [&](int64_t t) { durations.push_back(t); };
  ASSERT_TRUE(h.P->OpenURL("movie.mp4"));
  // Only the reopen is made to fail; the first open goes through with the normal resolve result.
  h.platform->resolve = MF_E_INVALID_FILE_FORMAT;
  h.P->SetFileName("notes.mp4");
  EXPECT_EQ(h.P->FileName(), "");
  EXPECT_EQ(h.P->State(), TMediaState::Closed);
  // The first open reported the duration and the failed one reported 0, so listeners do not keep a
  // stale length.
  EXPECT_EQ(durations, (std::vector<int64_t>{100'000'000, 0}));
}

TEST(PlayerLogic, CreateInstanceRefusesAnOccupiedVariable) {
  THarness h;
  TMFPlayer* const before = h.P;
  // A variable that already holds a player is refused and left as it was.
  EXPECT_FALSE(TMFPlayer::CreateInstance(nullptr, h.P, h.platform));
  EXPECT_EQ(h.P, before);

  auto failing = std::make_shared<TFakePlatform>(h.S);
  failing->startup = E_FAIL;
  TMFPlayer* none = nullptr;
  // A platform whose startup fails also makes creation fail, with the variable left null.
  EXPECT_FALSE(TMFPlayer::CreateInstance(nullptr, none, failing));
  EXPECT_EQ(none, nullptr);
}

TEST(PlayerLogic, NoAudioMeansSilentAndMuted) {
  THarness h;
  h.S->audio = false;
  float reported = -1;
  h.P->VolumeSet = [&](float v) { reported = v; };
  h.OpenPaused();
  // With no audio, the player reports a volume of 0 and mute at once.
  EXPECT_EQ(reported, 0.0f);
  EXPECT_EQ(h.P->Volume(), 0.0f);
  EXPECT_TRUE(h.P->VolumeMute());
  h.P->SetVolume(0.9f);
  h.P->SetVolumeMute(false);
  // Volume and mute changes do not reach a session without audio, so the session's values stay as
  // they were.
  EXPECT_EQ(h.S->volume, 0.5f);
  EXPECT_FALSE(h.S->mute);

  THarness sound;
  sound.P->VolumeSet = [&](float v) { reported = v; };
  sound.OpenPaused();
  // With audio, the volume reported at open is the one read from the session.
  EXPECT_EQ(reported, 0.5f);
}

TEST(PlayerLogic, ShutdownWithoutAFileSucceeds) {
  THarness h;
  // Shutting down with no file open succeeds and leaves the player closed.
  EXPECT_TRUE(h.P->Shutdown());
  EXPECT_EQ(h.P->State(), TMediaState::Closed);
}

TEST(PlayerLogic, CloseThatIsNeverConfirmedGivesUpAfterItsBound) {
  THarness h;
  h.OpenPaused();
  h.S->confirmClose = false;
  // The close is never confirmed, so the bounded wait ends in TMFAssertion and the state stays
  // Closing.
  EXPECT_THROW(h.P->SetFileName(""), TMFAssertion);
  EXPECT_EQ(h.P->State(), TMediaState::Closing);
  // The next close does not wait again: the session is given up.
  EXPECT_TRUE(h.P->Shutdown());
  EXPECT_EQ(h.P->State(), TMediaState::Closed);
}

TEST(PlayerLogic, CaptureCopiesTheFrameIntoTheTarget) {
  THarness h;
  h.OpenPaused();
  const uint8_t pixels[2 * 8] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
  h.S->frame.Format = TFrameFormat::BGRx;
  h.S->frame.Width = 2;
  h.S->frame.Height = 2;
  h.S->frame.Plane[0] = pixels;
  h.S->frame.Stride[0] = 8;
  h.S->frame.Sequence = 7;
  // No capture can happen before a target bitmap is set.
  EXPECT_FALSE(h.P->BitmapCapture());  // nowhere to draw yet

  TBitmap target;
  int changes = 0;
  target.AddChangeListener([&] { ++changes; });
  h.P->SetCaptBitmap(&target);
  ASSERT_TRUE(h.P->BitmapCapture());
  ASSERT_EQ(target.Width(), 2);
  EXPECT_EQ(target.Image().pixel(1, 1), 0xFF0C0B0Au);  // B 10, G 11, R 12, opaque
  // The recorded sequence lets a later capture of the same frame skip the copy.
  EXPECT_EQ(h.P->CapturedSequence(), 7u);
  EXPECT_GE(changes, 1);

  // The same frame again is not copied again; after someone else drew into
  // the target it is.
  changes = 0;
  ASSERT_TRUE(h.P->BitmapCapture());
  EXPECT_EQ(changes, 0);
  // Another writer clearing the target makes the next capture copy again, although the sequence
  // has not changed.
  target.Clear(0xFF000000);
  changes = 0;
  ASSERT_TRUE(h.P->BitmapCapture());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(target.Image().pixel(1, 1), 0xFF0C0B0Au);

  THarness noVideo;
  // With services turned off, the opened movie has no video, so capture fails even with a frame
  // and a target.
  noVideo.S->services = false;
  noVideo.S->frame = h.S->frame;
  ASSERT_TRUE(noVideo.P->OpenURL("movie.mp4"));
  noVideo.S->RaiseTopologyReady();
  noVideo.Pump();
  noVideo.P->SetCaptBitmap(&target);
  EXPECT_FALSE(noVideo.P->HasVideo());
  EXPECT_FALSE(noVideo.P->BitmapCapture());
}

// Frame numbers start again with each session: the first frame of the next
// movie is copied even when its number is that of the last one captured.
TEST(PlayerLogic, CaptureAfterANewOpenCopiesAFrameOfTheSameNumber) {
  THarness h;
  h.OpenPaused();
  TBitmap target;
  h.P->SetCaptBitmap(&target);
  const uint8_t first[4] = {1, 2, 3, 0};
  const uint8_t next[4] = {40, 50, 60, 0};
  h.S->frame.Format = TFrameFormat::BGRx;
  h.S->frame.Width = h.S->frame.Height = 1;
  h.S->frame.Stride[0] = 4;
  h.S->frame.Plane[0] = first;
  h.S->frame.Sequence = 3;
  // This capture records sequence 3 as the last one copied.
  ASSERT_TRUE(h.P->BitmapCapture());
  EXPECT_EQ(target.Image().pixel(0, 0), 0xFF030201u);
  // The reopen on the same harness resets the captured sequence. The next frame, also numbered 3,
  // is copied.
  h.OpenPaused();
  h.S->frame.Plane[0] = next;
  ASSERT_TRUE(h.P->BitmapCapture());
  EXPECT_EQ(target.Image().pixel(0, 0), 0xFF3C3228u);
}

}  // namespace
