// orbel-decoder: decodes one picture for the viewer, confined. Started ahead
// of need by the viewer with its end of the channel as descriptor 3; waits
// for one request, confines itself, decodes, answers and exits. A helper
// never decodes a second file.
#include "uChannel.h"
#include "uConfine.h"
#include "uDecodeEntry.h"
#include "uDecoderProtocol.h"
#include "uPictureStore.h"
#include "uPrepareReaders.h"

#include <sched.h>
#include <unistd.h>


using namespace Decoder;

namespace {

// The request and the descriptor that comes with it; -1 when the viewer
// went away or sent something else.
int ReceiveRequest(TRequest& request) {
  int fd = -1;
  const ssize_t got = ReceiveDatagram(kChannelFd, &request, sizeof request, fd);
  if (got != ssize_t(sizeof request) || request.Version != kVersion) {
    if (fd >= 0) close(fd);
    return -1;
  }
  request.Name[sizeof request.Name - 1] = 0;
  return fd;
}

void Send(const TAnswer& answer, int fd = -1) { SendDatagram(kChannelFd, &answer, sizeof answer, fd); }

}  // namespace

// libstdc++ asks glibc how many cores there are, and glibc reads a file in
// /sys for it, which the confinement forbids: the readers that split rows
// among cores ask here instead.
extern "C" int get_nprocs() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

int main() {
  // Nothing of the viewer's but the channel. A helper whose viewer ends
  // reads the end of its channel, or fails to answer, and exits; its limits
  // bound it meanwhile. (No parent-death signal: it comes when the thread
  // that started the helper ends, and a worker thread may well end first.)
  close_range(kChannelFd + 1, ~0U, 0);

  PrepareReaders();
  TPictureStore store;
  if (!store.Create(kLargestPicture)) return 1;

  TRequest request;
  const int input = ReceiveRequest(request);
  if (input < 0) _exit(0);

  // Confined before the first byte of the input is parsed.
  int error = 0;
  const uint32_t missing = Confine({request.AddressSpace, request.CpuSeconds, kChannelFd, TestLayersLeftOff()}, error);
  const auto withLayers = [&](TAnswer answer) {
    answer.MissingLayers = missing;
    answer.LayerErrno = error;
    return answer;
  };
  const TAnswer answer =
      DecodeRequest(request, input, store, [&](const TAnswer& early) { Send(withLayers(early)); });
  Send(withLayers(answer), answer.Kind == TAnswerKind::Picture ? store.Fd() : -1);
  // No destructors: nothing more is needed, and some would make calls the
  // confinement forbids.
  _exit(0);
}
