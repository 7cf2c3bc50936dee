#include "uDecoderClient.h"
#include "uThumbnailClient.h"

#include "uChannel.h"
#include "uDecoderProtocol.h"
#include "uFileFormats.h"
#include "uFileName.h"
#include "uMovieBoxes.h"
#include "uParallelRows.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

extern char** environ;

using namespace Decoder;
using namespace std::chrono;

namespace {

constexpr uint64_t kLargestPicture = uint64_t{1} << 31;  // what the readers allow at most
// Beyond the picture itself a reader holds intermediate rows (a float copy
// of an EXR band, a PSD's channels), its threads' stacks and its libraries.
constexpr uint64_t kAddressMargin = uint64_t{1} << 30;
// The slowest reader still decodes this many bytes of file a second.
constexpr int64_t kSlowestBytesPerSecond = int64_t{4} << 20;

struct THelper {
  pid_t Pid = -1;
  int Channel = -1;
};

std::mutex lock;  // guards everything below
std::optional<THelper> spare;
bool spawning = false;
bool keepSpare = true;
QString program;
milliseconds timeFloor{30'000};

std::string ProgramBytes() {
  {
    const std::lock_guard guard(lock);
    if (!program.isEmpty()) return FileNameToBytes(program);
  }
  char self[PATH_MAX + 1] = {};
  const ssize_t n = readlink("/proc/self/exe", self, PATH_MAX);
  std::string path(self, size_t(std::max<ssize_t>(n, 0)));
  path.erase(path.rfind('/') + 1);
  return path + ORBEL_DECODER_DIR "/orbel-decoder";
}

// A new helper with its end of the channel as its descriptor 3, signals as
// a new program has them; false with errno.
bool Spawn(THelper& helper) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kChannelFd);  // dup2 clears close-on-exec
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // At normal priority, whatever the calling thread's (decoding ahead runs
  // at idle priority; the helper it starts ahead may serve an open).
  const sched_param normal{};
  posix_spawnattr_setschedpolicy(&attributes, SCHED_OTHER);
  posix_spawnattr_setschedparam(&attributes, &normal);
  const short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setflags(&attributes, flags | POSIX_SPAWN_SETSCHEDULER);
  const std::string path = ProgramBytes();
  char* argv[] = {const_cast<char*>("orbel-decoder"), nullptr};
  int error = posix_spawn(&helper.Pid, path.c_str(), &actions, &attributes, argv, environ);
  if (error == EPERM) {  // a policy this thread may not leave: the helper keeps it
    posix_spawnattr_setflags(&attributes, flags);
    error = posix_spawn(&helper.Pid, path.c_str(), &actions, &attributes, argv, environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (error != 0) {
    close(ends[0]);
    errno = error;
    return false;
  }
  helper.Channel = ends[0];
  return true;
}

// Closes the channel and reaps the helper; its wait status. The helper is
// killed first: one that answered or hung up is on its way out anyway, and
// one that misbehaves must not keep the viewer waiting for it.
int End(THelper& helper, TDecodeStop* stop = nullptr) {
  if (helper.Channel >= 0) close(helper.Channel);
  if (stop) stop->Unwatch(helper.Pid);
  kill(helper.Pid, SIGKILL);
  int status = 0;
  while (waitpid(helper.Pid, &status, 0) < 0 && errno == EINTR) {
  }
  helper = THelper{};
  return status;
}

// The helper kept ahead, or a new one.
bool TakeHelper(THelper& helper) {
  {
    const std::lock_guard guard(lock);
    if (spare) {
      helper = *spare;
      spare.reset();
      return true;
    }
  }
  return Spawn(helper);
}

// One helper kept ahead: started when there is none and nobody starts one.
void StartSpare() {
  {
    const std::lock_guard guard(lock);
    if (spare || spawning || !keepSpare) return;
    spawning = true;
  }
  THelper helper;
  const bool started = Spawn(helper);
  const std::lock_guard guard(lock);
  spawning = false;
  if (started) spare = helper;
}

// The next answer and the descriptor that came with it (-1 for none);
// false when the helper closed the channel, sent something else, or the
// deadline passed (timedOut).
bool ReceiveAnswer(const THelper& helper, steady_clock::time_point deadline, TAnswer& answer, int& fd,
                   bool& timedOut) {
  fd = -1;
  for (;;) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      return false;
    }
    pollfd wait{helper.Channel, POLLIN, 0};
    if (poll(&wait, 1, int(std::min<int64_t>(left, INT_MAX))) <= 0) continue;  // EINTR or the deadline: see above
    const ssize_t got = ReceiveDatagram(helper.Channel, &answer, sizeof answer, fd, MSG_DONTWAIT);
    if (got < 0 && errno == EAGAIN) continue;
    if (got == ssize_t(sizeof answer)) return true;
    if (fd >= 0) close(fd);
    fd = -1;
    return false;
  }
}

struct TMapped {
  void* Data;
  size_t Bytes;
};

void UnmapPicture(void* info) {
  auto* mapped = static_cast<TMapped*>(info);
  munmap(mapped->Data, mapped->Bytes);
  delete mapped;
}

// The helper's picture, mapped read-only; null unless the memfd is sealed
// against every change and holds what the answer says.
QImage MapPicture(const TAnswer& answer, int fd) {
  const uint64_t rowBytes = uint64_t(std::max(answer.Width, 0)) * 4;
  if (answer.Width <= 0 || answer.Height <= 0 || answer.Pitch < rowBytes || answer.Pitch % 4 != 0 ||
      answer.Offset != 0)
    return {};
  const uint64_t bytes = uint64_t(answer.Pitch) * uint64_t(answer.Height);
  struct stat status {};
  const int seals = fcntl(fd, F_GET_SEALS);
  constexpr int kSealed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
  if (seals < 0 || (seals & kSealed) != kSealed || fstat(fd, &status) != 0 || uint64_t(status.st_size) < bytes)
    return {};
  // All pages mapped at once: the uploader then reads without a page fault
  // every 4 KiB, which costs more than the mapping.
  void* data = mmap(nullptr, bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) return {};
  auto* mapped = new TMapped{data, bytes};
  QImage image(static_cast<const uchar*>(data), answer.Width, answer.Height, qsizetype(answer.Pitch),
               QImage::Format_ARGB32, UnmapPicture, mapped);
  if (image.isNull()) UnmapPicture(mapped);
  return image;
}

QString SignalText(int signal) {
  switch (signal) {
    case SIGSEGV: return QCoreApplication::translate("Orbel", "segmentation fault");
    case SIGBUS: return QCoreApplication::translate("Orbel", "bus error");
    case SIGILL: return QCoreApplication::translate("Orbel", "illegal instruction");
    case SIGFPE: return QCoreApplication::translate("Orbel", "arithmetic fault");
    case SIGABRT: return QCoreApplication::translate("Orbel", "aborted");
    case SIGSYS: return QCoreApplication::translate("Orbel", "it made a system call its confinement forbids");
    case SIGXCPU: return QCoreApplication::translate("Orbel", "its CPU time ran out");
    case SIGXFSZ: return QCoreApplication::translate("Orbel", "it tried to write a file");
    case SIGKILL: return QCoreApplication::translate("Orbel", "killed");
    default: return QString::fromLocal8Bit(strsignal(signal));
  }
}

QString StoppedText(int status) {
  if (WIFSIGNALED(status)) return QCoreApplication::translate("Orbel", "its decoder stopped: %1").arg(SignalText(WTERMSIG(status)));
  return QCoreApplication::translate("Orbel", "its decoder stopped: exit code %1").arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

QString MiB(uint64_t bytes) { return QString::number((bytes >> 20) + ((bytes & ((1 << 20) - 1)) != 0)); }

// Said once a run: which layers of the confinement the kernel refused.
void TellMissingLayers(uint32_t missing, int error) {
  static std::atomic<bool> told{false};
  if (missing == 0 || told.exchange(true)) return;
  std::string layers;
  for (const auto& [bit, name] : {std::pair{kLayerLimits, "resource limits"}, std::pair{kLayerNoNewPrivs, "no-new-privileges"},
                                  std::pair{kLayerSeccomp, "seccomp filter"}})
    if (missing & bit) layers += (layers.empty() ? "" : ", ") + std::string(name);
  std::fprintf(stderr, "orbel: pictures are decoded in a separate process, but without its %s (%s)\n",
               layers.c_str(), std::strerror(error));
}

TDecoded Abandoned() {
  TDecoded decoded;
  decoded.Outcome = TDecoded::TOutcome::Abandoned;
  return decoded;
}

TDecoded Stopped(const QString& reason) {
  TDecoded decoded;
  decoded.Outcome = TDecoded::TOutcome::Stopped;
  decoded.Reason = reason;
  return decoded;
}

QString DamagedText(const TReadFailure& f) {
  if (f.Detail == kPlaceHeader) return QCoreApplication::translate("Orbel", "it is damaged in its header");
  if (f.Detail == kPlaceColourMap) return QCoreApplication::translate("Orbel", "it is damaged in its colour table");
  if (f.Detail == kPlacePixels)
    return f.At >= 0 ? QCoreApplication::translate("Orbel", "it is damaged in its pixel data, from row %1").arg(f.At + 1)
                     : QCoreApplication::translate("Orbel", "it is damaged in its pixel data");
  if (f.Detail.empty()) return QCoreApplication::translate("Orbel", "it is damaged");
  // A library's own message, as it gave it.
  return QCoreApplication::translate("Orbel", "it is damaged: %1").arg(QString::fromStdString(f.Detail));
}

// A movie's boxes as the helper read them; what does not fit is left out.
TMovieBoxes UnpackBoxes(const TAnswer& answer) {
  TMovieBoxes boxes;
  boxes.Metadata = Unpack(answer.Metadata);
  for (uint32_t i = 0; i < std::min(answer.PatchCount, kMaxPatches); ++i) {
    const TWirePatch& wire = answer.Patches[i];
    if (wire.Length > sizeof wire.Bytes) break;
    boxes.ShortTracks.push_back({wire.Offset, std::vector<uint8_t>(wire.Bytes, wire.Bytes + wire.Length)});
  }
  return boxes;
}

// What the last answer means to the viewer; fd is the memfd that came with
// it; boxes takes a movie's boxes.
TDecoded Interpret(const TAnswer& answer, int fd, uint64_t addressSpace, TMovieBoxes* boxes) {
  TDecoded decoded;
  switch (answer.Kind) {
    case TAnswerKind::MovieBoxes:
      if (boxes) *boxes = UnpackBoxes(answer);
      return decoded;
    case TAnswerKind::Picture:
      decoded.Picture = MapPicture(answer, fd);
      if (decoded.Picture.isNull()) return Stopped(QCoreApplication::translate("Orbel", "its decoder gave a damaged answer"));
      decoded.Outcome = TDecoded::TOutcome::Picture;
      decoded.Metadata = Unpack(answer.Metadata);
      return decoded;
    case TAnswerKind::Refused:
    case TAnswerKind::Failed:
      break;
    case TAnswerKind::Size:
      return Stopped(QCoreApplication::translate("Orbel", "its decoder gave a damaged answer"));
  }
  decoded.Outcome = answer.Kind == TAnswerKind::Failed ? TDecoded::TOutcome::Raised : TDecoded::TOutcome::Refused;
  decoded.Failure = Unpack(answer.Failure);
  // Out of the helper's memory: its limit is the one that counts.
  if (decoded.Failure.Kind == TReadFailureKind::OutOfMemory)
    return Stopped(QCoreApplication::translate("Orbel", "its decoder ran out of memory (its limit is %1 MiB)").arg(MiB(addressSpace)));
  decoded.Reason = ReadFailureText(decoded.Failure);
  return decoded;
}

// Opens the file for the helper: O_NONBLOCK, so that a FIFO put in its place
// does not hang the open; regular files only.
int OpenInput(const QString& fileName, int64_t& size) {
  const std::string bytes = FileNameToBytes(fileName);
  int fd;
  do {
    fd = open(bytes.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  size = status.st_size;
  return fd;
}

}  // namespace

void TDecodeStop::Stop() {
  const std::lock_guard guard(FLock);
  FStopped = true;
  for (const pid_t helper : FHelpers) kill(helper, SIGKILL);
}

bool TDecodeStop::IsStopped() const {
  const std::lock_guard guard(FLock);
  return FStopped;
}

bool TDecodeStop::Watch(pid_t helper) {
  const std::lock_guard guard(FLock);
  if (FStopped) return false;
  FHelpers.push_back(helper);
  return true;
}

void TDecodeStop::Unwatch(pid_t helper) {
  const std::lock_guard guard(FLock);
  std::erase(FHelpers, helper);
}

namespace {

// One request to a helper: the picture, its thumbnail of the given side, or
// a movie's boxes into boxes.
TDecoded Ask(const QString& fileName, const TDecodeOptions& options, TAsk ask, TMovieBoxes* boxes,
             uint32_t side = 0) {
  TDecodeStop* const stop = options.Stop.get();
  if (stop && stop->IsStopped()) return Abandoned();  // the spare stays for a decode that is wanted
  const std::string nameBytes = FileNameToBytes(fileName);
  int64_t fileBytes = 0;
  const int input = OpenInput(fileName, fileBytes);
  if (input < 0) {
    // As the readers always did: a PSD or Radiance file that cannot be read
    // is an error, any other a refusal.
    const TFileFormat* format = FindFileFormat(nameBytes);
    TDecoded decoded;
    if (format && (format->Kind == TFormatKind::PSD || format->Kind == TFormatKind::HDR))
      decoded.Outcome = TDecoded::TOutcome::Raised;
    decoded.Failure = {TReadFailureKind::OpenFailed, {}, -1, 0, 0, errno};
    decoded.Reason = ReadFailureText(decoded.Failure);
    return decoded;
  }

  TRequest request;
  request.Ask = ask;
  request.Side = side;
  SetName(request, nameBytes);
  request.MaxPictureBytes = options.MaxPictureBytes ? std::min(options.MaxPictureBytes, kLargestPicture)
                                                    : kLargestPicture;
  request.AddressSpace = 2 * request.MaxPictureBytes + kAddressMargin;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's shadow memory takes terabytes of address space before
  // main: a sanitizer build bounds its helper by time and the picture size.
  request.AddressSpace = 0;
#endif
  const milliseconds time = DecoderTimeFor(fileBytes);
  // Threads share the CPU time: the wall-clock bound stops a helper first.
  request.CpuSeconds = uint32_t(duration_cast<seconds>(time).count() + 1) * uint32_t(ReaderThreads());

  THelper helper;
  bool sent = false;
  // The helper kept ahead may have died meanwhile: a fresh one is tried once.
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (!TakeHelper(helper)) {
      const int error = errno;
      close(input);
      return Stopped(QCoreApplication::translate("Orbel", "its decoder %1 could not be started: %2")
                         .arg(FileNameFromBytes(ProgramBytes()), QString::fromLocal8Bit(std::strerror(error))));
    }
    if (stop && !stop->Watch(helper.Pid)) {
      End(helper);
      close(input);
      StartSpare();
      return Abandoned();
    }
    // Its threads, made from here on, inherit the idle policy.
    if (options.Idle) {
      const sched_param idle{};
      sched_setscheduler(helper.Pid, SCHED_IDLE, &idle);
    }
    sent = SendDatagram(helper.Channel, &request, sizeof request, input);
    if (!sent) End(helper, stop);
  }
  close(input);
  StartSpare();  // replaced as soon as it is used, while this one decodes
  if (!sent) {
    if (stop && stop->IsStopped()) return Abandoned();
    return Stopped(QCoreApplication::translate("Orbel", "its decoder did not take the file"));
  }

  const auto deadline = steady_clock::now() + time;
  TAnswer answer;
  int fd = -1;
  bool timedOut = false;
  bool answered = false, sizeTold = false;
  while (ReceiveAnswer(helper, deadline, answer, fd, timedOut)) {
    TellMissingLayers(answer.MissingLayers, answer.LayerErrno);
    if (answer.Kind != TAnswerKind::Size) {
      answered = true;
      break;
    }
    if (fd >= 0) close(fd);
    if (options.OnSize && !sizeTold && answer.Width > 0 && answer.Height > 0)
      options.OnSize(QSize(answer.Width, answer.Height));
    sizeTold = true;
  }
  if (answered) {
    TDecoded decoded = Interpret(answer, fd, request.AddressSpace, boxes);
    if (fd >= 0) close(fd);
    End(helper, stop);
    return decoded;
  }
  if (timedOut) {
    End(helper, stop);
    return Stopped(QCoreApplication::translate("Orbel", "its decoder took longer than %1 s")
                       .arg(duration_cast<seconds>(time).count()));
  }
  // The channel closed without an answer: what ended the helper is the
  // reason (its end of the channel closes only once its exit status is set).
  const int status = End(helper, stop);
  if (stop && stop->IsStopped()) return Abandoned();
  return Stopped(StoppedText(status));
}

struct TKnownBoxes {
  std::string Name;
  struct stat Stamp;
  TMovieBoxes Boxes;
};
std::mutex boxesLock;
std::deque<TKnownBoxes> knownBoxes;  // the newest first; a few

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The viewer's movie box reader. One open asks up to three times (its tags,
// the probe's and the player's patches): the answer for an unchanged file
// is kept.
TMovieBoxes ReadMovieBoxesInHelper(const std::string& nameBytes) {
  struct stat stamp {};
  if (::stat(nameBytes.c_str(), &stamp) != 0) return {};
  {
    const std::lock_guard guard(boxesLock);
    for (const TKnownBoxes& known : knownBoxes)
      if (known.Name == nameBytes && SameFile(known.Stamp, stamp)) return known.Boxes;
  }
  TMovieBoxes boxes;
  Ask(FileNameFromBytes(nameBytes), {}, TAsk::MovieBoxes, &boxes);
  const std::lock_guard guard(boxesLock);
  knownBoxes.push_front({nameBytes, stamp, boxes});
  if (knownBoxes.size() > 4) knownBoxes.pop_back();
  return boxes;
}

// The viewer's movies get their boxes read by the helper.
[[maybe_unused]] const bool movieBoxesFromHelper = (SetMovieBoxReader(ReadMovieBoxesInHelper), true);

}  // namespace

TDecoded DecodeInHelper(const QString& fileName, const TDecodeOptions& options) {
  return Ask(fileName, options, TAsk::Picture, nullptr);
}

QString ReadFailureText(const TReadFailure& failure) {
  const auto error = [&] { return QString::fromLocal8Bit(std::strerror(failure.Errno)); };
  switch (failure.Kind) {
    case TReadFailureKind::None:
      return {};
    case TReadFailureKind::OpenFailed:
      return QCoreApplication::translate("Orbel", "it could not be opened: %1").arg(error());
    case TReadFailureKind::ReadFailed:
      return failure.Errno ? QCoreApplication::translate("Orbel", "it could not be read: %1").arg(error())
                           : QCoreApplication::translate("Orbel", "it could not be read");
    case TReadFailureKind::NotSupported:
      return QCoreApplication::translate("Orbel", "it uses what Orbel cannot show: %1")
          .arg(QString::fromStdString(failure.Detail));
    case TReadFailureKind::Damaged:
      return DamagedText(failure);
    case TReadFailureKind::TooLarge:
      return QCoreApplication::translate("Orbel", "it is too large: %1 MiB, where the limit is %2 MiB")
          .arg(MiB(failure.Size), MiB(failure.Limit));
    case TReadFailureKind::OutOfMemory:
      return QCoreApplication::translate("Orbel", "there is not enough memory to decode it");
  }
  return {};
}

TDecoded ThumbnailInHelper(const QString& fileName, int side, const TDecodeOptions& options) {
  return Ask(fileName, options, TAsk::Thumbnail, nullptr, uint32_t(std::clamp<int>(side, 1, int(kMaxThumbnailSide))));
}

void SetDecoderProgram(const QString& path) {
  const std::lock_guard guard(lock);
  program = path;
}

QString DecoderProgram() { return FileNameFromBytes(ProgramBytes()); }

void SetDecoderTimeFloor(milliseconds floor) {
  const std::lock_guard guard(lock);
  timeFloor = floor;
}

milliseconds DecoderTimeFor(int64_t fileBytes) {
  milliseconds floor;
  {
    const std::lock_guard guard(lock);
    floor = timeFloor;
  }
  return std::max(floor, milliseconds(fileBytes / (kSlowestBytesPerSecond / 1000)));
}

void StartOneDecoder() {
  StartSpare();
  const std::lock_guard guard(lock);
  keepSpare = false;
}

void StopSpareDecoder() {
  std::optional<THelper> helper;
  {
    const std::lock_guard guard(lock);
    helper.swap(spare);
  }
  if (helper) End(*helper);
}
