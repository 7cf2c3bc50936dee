#pragma once
// Owning pointers for GLib and GStreamer objects: each holds one reference
// (or one allocation) and gives it back when it goes, on every way out.

#include <gst/gst.h>

#include <memory>

template <auto Free>
struct TGFree {
  template <class T>
  void operator()(T* p) const {
    if (p) Free(p);
  }
};

// Anything with its own free or unref function: TGOwned<gchar, g_free>.
template <class T, auto Free>
using TGOwned = std::unique_ptr<T, TGFree<Free>>;

// A GstObject: element, pad, bus.
template <class T>
using TGstPtr = TGOwned<T, gst_object_unref>;

// A mini object: sample, caps, query. Their own unref functions are inline,
// so the common one of their base is used.
struct TGstMiniUnref {
  void operator()(void* p) const {
    if (p) gst_mini_object_unref(GST_MINI_OBJECT_CAST(p));
  }
};
template <class T>
using TGstMiniPtr = std::unique_ptr<T, TGstMiniUnref>;

using TGstSamplePtr = TGstMiniPtr<GstSample>;
