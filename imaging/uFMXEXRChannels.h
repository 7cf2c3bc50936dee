#pragma once
// Which channels of an OpenEXR file give the picture, chosen as a compositor
// shows a file: the plain channels first (R, G, B; else luminance with
// chroma, Y, RY, BY; else luminance Y alone), then a layer whose name ends
// in "Combined" or "beauty" (Blender's and renderers' final picture, as
// ViewLayer.Combined.R), then the first layer, in the library's alphabetical
// order, that holds all of R, G and B.

#include <ImfChannelList.h>

#include <optional>
#include <string>
#include <vector>

struct TEXRColour {
  enum TKind { RGB, Chroma, Grey } Kind = RGB;
  std::string Layer;  // "" for the plain channels, else the layer's name ("ViewLayer.Combined")

  // The channels read: R, G, B (missing ones read as 0) or Y, with the
  // layer's prefix; the chroma channels come through the library's RGBA
  // interface, which reconstructs them.
  std::vector<std::string> Names() const;
};

// Nothing when no channel gives a picture (depth alone, say).
std::optional<TEXRColour> ChooseEXRColour(const Imf::ChannelList& channels);
