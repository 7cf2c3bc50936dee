#pragma once
// The decoding helper's work for one request, without the process around
// it: the helper's main runs it confined; the fuzz targets run it as it is.

#include "uDecoderProtocol.h"

#include <functional>

class TPictureStore;

// Answers request for the file open at input; the picture goes into store.
// send is told the answers that come before the last (the picture's size);
// the last one is returned. Never throws.
Decoder::TAnswer DecodeRequest(const Decoder::TRequest& request, int input, TPictureStore& store,
                               const std::function<void(const Decoder::TAnswer&)>& send);

// The readers' files all come from this descriptor from now on.
void ReadEveryFileFrom(int input);
