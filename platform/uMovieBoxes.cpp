/*
 * The box reader sits in an atomic pointer, usable from any thread; with none set, ReadMovieBoxes
 * returns empty boxes.
 */
#include "uMovieBoxes.h"

#include <atomic>

namespace {

std::atomic<TMovieBoxReader> reader{nullptr};

}  // namespace

void SetMovieBoxReader(TMovieBoxReader newReader) { reader = newReader; }

TMovieBoxes ReadMovieBoxes(const std::string& nameBytes) {
  const TMovieBoxReader read = reader;
  return read ? read(nameBytes) : TMovieBoxes{};
}
