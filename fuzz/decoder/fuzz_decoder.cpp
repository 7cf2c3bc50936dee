// The decoding helper's entry point, as the helper runs it for one request
// (without the process and its confinement): the first byte chooses the
// file's extension, and with it the reader; the rest is the file.
#include "fuzz_limits.h"
#include "uDecodeEntry.h"
#include "uPictureStore.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kNames[] = {"f.jpg", "f.png", "f.bmp", "f.psd", "f.psb",
                                       "f.tga", "f.hdr", "f.tif", "f.exr"};
  if (size == 0) return 0;
  const int input = memfd_create("fuzz-input", MFD_CLOEXEC);
  if (input < 0 || write(input, data + 1, size - 1) != ssize_t(size - 1)) std::abort();
  Decoder::TRequest request;
  Decoder::SetName(request, kNames[data[0] % std::size(kNames)]);
  request.MaxPictureBytes = uint64_t(kFuzzMaxPixels) * 4;
  TPictureStore store;
  if (!store.Create(request.MaxPictureBytes)) std::abort();
  const Decoder::TAnswer answer = DecodeRequest(request, input, store, [](const Decoder::TAnswer&) {});
  // A picture comes back sealed, exactly its rows long.
  if (answer.Kind == Decoder::TAnswerKind::Picture &&
      (answer.Width <= 0 || answer.Height <= 0 ||
       lseek(store.Fd(), 0, SEEK_END) != off_t(answer.Pitch) * answer.Height))
    std::abort();
  close(input);
  return 0;
}
