#pragma once
// One datagram on the viewer's channel to a helper, with at most one
// descriptor riding along (SCM_RIGHTS). Both sides use these.

#include <sys/types.h>

#include <cstddef>

// Sends size bytes and fd (-1: none); false when the other side is gone.
// Never raises SIGPIPE.
bool SendDatagram(int channel, const void* data, size_t size, int fd);

// Receives one datagram into data: its length (0 when the other side closed
// the channel, -1 on an error), and in fd the descriptor that came with it
// (close-on-exec) or -1. Extra descriptors are closed; a datagram longer
// than size or cut short in its control data comes back with length -1.
ssize_t ReceiveDatagram(int channel, void* data, size_t size, int& fd, int flags = 0);
