#include "uDecodeEntry.h"

#include "uFMXBitmapEx.h"
#include "uFileName.h"
#include "uMovieBoxReaders.h"
#include "uReaderSeams.h"
#include "uPanoXMP.h"
#include "uPictureStore.h"
#include "uPrepareReaders.h"
#include "uReadFailure.h"
#include "uThumbnail.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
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

TAnswer Failed(TReadFailure failure) {
  TAnswer answer;
  answer.Kind = TAnswerKind::Failed;
  answer.Failure = Pack(failure);
  return answer;
}

QString NameOf(const TRequest& request) {
  return FileNameFromBytes(std::string(request.Name, strnlen(request.Name, sizeof request.Name)));
}

TAnswer ReadBoxes(const TRequest& request) {
  const TMovieBoxes boxes = ParseMovieBoxes(NameOf(request));
  TAnswer answer;
  answer.Kind = TAnswerKind::MovieBoxes;
  answer.Metadata = Pack(boxes.Metadata);
  for (const TBytePatch& patch : boxes.ShortTracks) {
    if (answer.PatchCount == kMaxPatches || patch.Bytes.size() > sizeof answer.Patches[0].Bytes) break;
    TWirePatch& wire = answer.Patches[answer.PatchCount++];
    wire.Offset = patch.Offset;
    wire.Length = uint32_t(patch.Bytes.size());
    std::memcpy(wire.Bytes, patch.Bytes.data(), patch.Bytes.size());
  }
  return answer;
}

TAnswer DecodePicture(const TRequest& request, TPictureStore& store) {
  const QString name = NameOf(request);
  TAnswer answer;
  TPanoMetadata metadata = ReadPictureMetadata(name);
  TakeReadFailure();  // what the tags' reader noted is not the picture's reason
  QImage picture;
  {
    TFMXBitmapEx bitmap;
    if (!bitmap.LoadFromFileEx(name, 0)) {
      TReadFailure failure = TakeReadFailure();
      // A reader that gave up without a word found the data wrong somewhere.
      if (failure.Kind == TReadFailureKind::None) failure.Kind = TReadFailureKind::Damaged;
      answer.Failure = Pack(failure);
      return answer;  // refused
    }
    picture = bitmap.Image();
    // A picture that is part of a larger canvas by its own header is placed
    // there as a GPano crop is, unless GPano tags place it.
    if (bitmap.Canvas && !(metadata.Crop && IsUsableCrop(*metadata.Crop))) metadata.Crop = bitmap.Canvas;
  }  // the bitmap lets its pixels go: the store's are held by picture alone
  answer.Metadata = Pack(metadata);
  answer.Width = picture.width();
  answer.Height = picture.height();
  if (!store.Finish(std::move(picture), answer.Pitch)) return Failed({TReadFailureKind::OutOfMemory});
  answer.Kind = TAnswerKind::Picture;
  return answer;
}

// The limit applies to the picture read, which for the formats that can skip
// rows is far smaller than the whole one.
TAnswer DecodeThumbnail(const TRequest& request, TPictureStore& store) {
  const QString name = NameOf(request);
  TAnswer answer;
  QImage thumbnail;
  {
    TBitmap bitmap;
    TRowSkip skip;
    skip.Side = int(std::min<uint32_t>(request.Side, kMaxThumbnailSide));
    TakeReadFailure();
    if (skip.Side <= 0 || !LoadReducedPicture(name, bitmap, skip)) {
      TReadFailure failure = TakeReadFailure();
      if (failure.Kind == TReadFailureKind::None) failure.Kind = TReadFailureKind::Damaged;
      answer.Failure = Pack(failure);
      return answer;  // refused
    }
    thumbnail = ShrinkPicture(bitmap.Image(), ThumbnailSize(bitmap.Width(), skip.Height, skip.Side));
  }  // the picture read lets its pixels go before the thumbnail takes the store
  if (thumbnail.isNull()) return Failed({TReadFailureKind::OutOfMemory});
  answer.Width = thumbnail.width();
  answer.Height = thumbnail.height();
  if (!store.Finish(std::move(thumbnail), answer.Pitch)) return Failed({TReadFailureKind::OutOfMemory});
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
      case TAsk::MovieBoxes:
        return ReadBoxes(request);
      case TAsk::Thumbnail:
        return DecodeThumbnail(request, store);
    }
    return {};
  } catch (const ETooLarge& large) {
    TAnswer refused;  // refused by its size, before its pixels
    refused.Failure = Pack({TReadFailureKind::TooLarge, {}, -1, large.Bytes, large.Limit});
    return refused;
  } catch (const std::bad_alloc&) {
    return Failed({TReadFailureKind::OutOfMemory});
  } catch (const EImageFileError&) {
    return Failed({TReadFailureKind::ReadFailed});
  } catch (const std::exception& error) {
    // A reader's own error: what it noted, else the library's message.
    TReadFailure failure = TakeReadFailure();
    if (failure.Kind == TReadFailureKind::None) failure = {TReadFailureKind::Damaged, error.what()};
    return Failed(failure);
  } catch (...) {
    return Failed({TReadFailureKind::Damaged});
  }
}
