/*
 * Finds the byte patches for a local file's short video tracks and overwrites those bytes in each
 * buffer leaving a source element's src pad. The patches are shared through a heap-held
 * shared_ptr, and each probe and signal connection holds its own copy, which its destroy callback
 * frees. KeepShortVideoTracks installs the probe on every source-setup of the owner, while
 * PatchShortVideoTracks installs it once on a given source.
 */
#include "uGstShortTracks.h"

#include "uGstOwned.h"
#include "uMovieBoxes.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using TPatches = std::vector<TBytePatch>;

// Source pad, streaming or pulling thread: writes the patches into the bytes
// that pass.
GstPadProbeReturn PatchBuffer(GstPad*, GstPadProbeInfo* info, gpointer data) {
  const TPatches& patches = **static_cast<std::shared_ptr<const TPatches>*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  // Without a byte offset a buffer cannot be placed in the file, so it passes unchanged.
  if (!buffer || GST_BUFFER_OFFSET(buffer) == GST_BUFFER_OFFSET_NONE) return GST_PAD_PROBE_OK;
  const uint64_t begin = GST_BUFFER_OFFSET(buffer);
  const uint64_t end = begin + gst_buffer_get_size(buffer);
  for (const TBytePatch& patch : patches) {
    // Overlap of buffer and patch: a buffer at 100 of 50 bytes and a patch at 140 of 20 bytes give
    // from 140 and to 150, so 10 bytes land at buffer offset 40.
    const uint64_t from = std::max(begin, patch.Offset);
    const uint64_t to = std::min(end, patch.Offset + patch.Bytes.size());
    if (from >= to) continue;
    buffer = gst_buffer_make_writable(buffer);
    // gst_buffer_make_writable may return another buffer; storing it in info sends that patched
    // buffer downstream.
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    gst_buffer_fill(buffer, from - begin, patch.Bytes.data() + (from - patch.Offset), to - from);
  }
  return GST_PAD_PROBE_OK;
}

void DeletePatches(gpointer data) { delete static_cast<std::shared_ptr<const TPatches>*>(data); }

void OnSourceSetup(GObject*, GstElement* source, gpointer data) {
  const TGstPtr<GstPad> pad(gst_element_get_static_pad(source, "src"));
  if (!pad) return;
  const auto& patches = *static_cast<std::shared_ptr<const TPatches>*>(data);
  gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, PatchBuffer, new std::shared_ptr<const TPatches>(patches),
                    DeletePatches);
}

void DeleteClosurePatches(gpointer data, GClosure*) { DeletePatches(data); }

}  // namespace

namespace {

std::shared_ptr<const TPatches> PatchesFor(const std::string& uri) {
  const TGOwned<gchar, g_free> fileName(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!fileName) return nullptr;
  auto patches = std::make_shared<const TPatches>(ReadMovieBoxes(fileName.get()).ShortTracks);
  // An empty list becomes nullptr, so callers return false and attach nothing.
  return patches->empty() ? nullptr : patches;
}

}  // namespace

bool KeepShortVideoTracks(GObject* owner, const std::string& uri) {
  auto patches = PatchesFor(uri);
  if (!patches) return false;
  g_signal_connect_data(owner, "source-setup", G_CALLBACK(OnSourceSetup),
                        new std::shared_ptr<const TPatches>(std::move(patches)), DeleteClosurePatches,
                        static_cast<GConnectFlags>(0));
  return true;
}

bool PatchShortVideoTracks(GstElement* source, const std::string& uri) {
  const auto patches = PatchesFor(uri);
  if (!patches) return false;
  // OnSourceSetup copies the pointer for the probe, so this local may go when the function
  // returns.
  OnSourceSetup(nullptr, source, const_cast<std::shared_ptr<const TPatches>*>(&patches));
  return true;
}
