// orbel-decoder: decodes one picture for the viewer, confined. Started ahead
// of need by the viewer with its end of the channel as descriptor 3; waits
// for one request, confines itself, decodes, answers and exits. A helper
// never decodes a second file.
#include "uConfine.h"
#include "uDecodeEntry.h"
#include "uDecoderProtocol.h"
#include "uPictureStore.h"
#include "uPrepareReaders.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

using namespace Decoder;

namespace {

// The request and the descriptor that comes with it; -1 when the viewer
// went away or sent something else.
int ReceiveRequest(TRequest& request) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec io{&request, sizeof request};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = recvmsg(kChannelFd, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  const cmsghdr* header = CMSG_FIRSTHDR(&message);
  int fd = -1;
  if (header && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
      header->cmsg_len == CMSG_LEN(sizeof(int)))
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  if (got != ssize_t(sizeof request) || request.Version != kVersion || (message.msg_flags & MSG_CTRUNC)) {
    if (fd >= 0) close(fd);
    return -1;
  }
  request.Name[sizeof request.Name - 1] = 0;
  return fd;
}

void Send(const TAnswer& answer, int fd = -1) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec io{const_cast<TAnswer*>(&answer), sizeof answer};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  while (sendmsg(kChannelFd, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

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
  // Nothing of the viewer's but the channel; ended with the viewer.
  close_range(kChannelFd + 1, ~0U, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (getppid() == 1) return 1;  // the viewer is gone already

  PrepareReaders();
  TPictureStore store;
  if (!store.Create(kLargestPicture)) return 1;

  TRequest request;
  const int input = ReceiveRequest(request);
  if (input < 0) _exit(0);

  // Confined before the first byte of the input is parsed.
  int error = 0;
  const uint32_t missing = Confine({request.AddressSpace, request.CpuSeconds, kChannelFd}, error);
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
