/*
 * Sends or receives one datagram on a socket, with at most one descriptor riding along as
 * SCM_RIGHTS ancillary data. Both sides retry on EINTR. The receiver keeps the first descriptor it
 * finds and closes the rest, and it turns a cut-short datagram or control block into a failure.
 */
#include "uChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool SendDatagram(int channel, const void* data, size_t size, int fd) {
  // Aligned and zeroed room for exactly one descriptor; it is attached only when fd >= 0.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec io{const_cast<void*>(data), size};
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
  ssize_t sent;
  do {
    sent = sendmsg(channel, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // A partial send counts as failure; MSG_NOSIGNAL turns a gone peer into an error return, not
  // SIGPIPE.
  return sent == ssize_t(size);
}

ssize_t ReceiveDatagram(int channel, void* data, size_t size, int& fd, int flags) {
  fd = -1;
  // Room for four descriptors, so a sender that attaches several does not cut the control data
  // short; the extras are closed below.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
  iovec io{data, size};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  do {
    got = recvmsg(channel, &message, flags | MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // With 4-byte ints, three descriptors leave 12 bytes past CMSG_LEN(0), so count is 3.
    const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int received;
      std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof received);
      if (fd < 0)
        fd = received;
      else
        close(received);
    }
  }
  // On truncation the kept descriptor is closed too, so a failed receive hands back none.
  if (got >= 0 && (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
    if (fd >= 0) close(fd);
    fd = -1;
    return -1;
  }
  return got;
}
