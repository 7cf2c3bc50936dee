#include "uDecodeEntry.h"

#include "uFMXBitmapEx.h"
#include "uFileName.h"
#include "uReaderSeams.h"
#include "uPanoXMP.h"
#include "uPictureStore.h"
#include "uPrepareReaders.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <new>
#include <string>

using namespace Decoder;

namespace {

int inputFd = -1;

// Every reader gets its own copy of the input, read from its start.
int CopyOfInput(const std::string&) {
  const int fd = fcntl(inputFd, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) lseek(fd, 0, SEEK_SET);
  return fd;
}

TAnswer Failed(TFailure failure, const std::string& detail) {
  TAnswer answer;
  answer.Kind = TAnswerKind::Failed;
  answer.Failure = failure;
  SetDetail(answer, detail);
  return answer;
}

TAnswer DecodePicture(const TRequest& request, TPictureStore& store) {
  const QString name = FileNameFromBytes(std::string(request.Name, strnlen(request.Name, sizeof request.Name)));
  TAnswer answer;
  TPanoMetadata metadata = ReadPictureMetadata(name);
  QImage picture;
  {
    TFMXBitmapEx bitmap;
    if (!bitmap.LoadFromFileEx(name, 0)) return answer;  // refused
    picture = bitmap.Image();
    // A picture that is part of a larger canvas by its own header is placed
    // there as a GPano crop is, unless GPano tags place it.
    if (bitmap.Canvas && !(metadata.Crop && IsUsableCrop(*metadata.Crop))) metadata.Crop = bitmap.Canvas;
  }  // the bitmap lets its pixels go: the store's are held by picture alone
  answer.Metadata = Pack(metadata);
  answer.Width = picture.width();
  answer.Height = picture.height();
  if (!store.Finish(std::move(picture), answer.Pitch)) return Failed(TFailure::OutOfMemory, {});
  answer.Kind = TAnswerKind::Picture;
  return answer;
}

}  // namespace

void ReadEveryFileFrom(int input) {
  inputFd = input;
  SetFileOpener(CopyOfInput);
}

TAnswer DecodeRequest(const TRequest& request, int input, TPictureStore& store,
                      const std::function<void(const TAnswer&)>& send) {
  ReadEveryFileFrom(input);
  store.Limit = request.MaxPictureBytes;
  store.OnSize = [&](int width, int height) {
    TAnswer size;
    size.Kind = TAnswerKind::Size;
    size.Width = width;
    size.Height = height;
    send(size);
  };
  TPictureStore::Install(&store);
  try {
    TestHook(input);
    switch (request.Ask) {
      case TAsk::Picture:
        return DecodePicture(request, store);
    }
    return {};
  } catch (const ETooLarge& large) {
    return Failed(TFailure::TooLarge, std::to_string(large.Bytes) + " " + std::to_string(large.Limit));
  } catch (const std::bad_alloc&) {
    return Failed(TFailure::OutOfMemory, {});
  } catch (const std::exception& error) {
    return Failed(TFailure::Reader, error.what());
  } catch (...) {
    return Failed(TFailure::Reader, {});
  }
}
