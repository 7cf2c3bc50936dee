/*
 * Picks the channels that give an OpenEXR picture, in a fixed order: plain R, G or B; luminance
 * with chroma; Y alone; then a layer named combined or beauty; then the first other layer that
 * holds all of R, G and B. Names joins the chosen layer and a dot to each channel letter.
 */
#include "uFMXEXRChannels.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

// What a layer's last name is, in lower case: "viewlayer.combined" gives "combined".
std::string LastName(const std::string& layer) {
  std::string name = layer.substr(layer.find_last_of('.') + 1);  // npos + 1 is 0
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return name;
}

bool HasRGB(const Imf::ChannelList& channels, const std::string& prefix) {
  return channels.findChannel(prefix + "R") && channels.findChannel(prefix + "G") && channels.findChannel(prefix + "B");
}

}  // namespace

std::vector<std::string> TEXRColour::Names() const {
  const std::string prefix = Layer.empty() ? std::string() : Layer + ".";
  if (Kind == RGB) return {prefix + "R", prefix + "G", prefix + "B"};
  return {prefix + "Y"};
}

std::optional<TEXRColour> ChooseEXRColour(const Imf::ChannelList& channels) {
  // One plain R, G or B channel is enough here; layers, unlike the plain channels, must hold all
  // three.
  if (channels.findChannel("R") || channels.findChannel("G") || channels.findChannel("B"))
    return TEXRColour{TEXRColour::RGB, {}};
  if (channels.findChannel("Y") && (channels.findChannel("RY") || channels.findChannel("BY")))
    return TEXRColour{TEXRColour::Chroma, {}};
  if (channels.findChannel("Y")) return TEXRColour{TEXRColour::Grey, {}};

  std::set<std::string> layers;
  channels.layers(layers);
  std::optional<TEXRColour> first;
  for (const std::string& layer : layers) {
    if (!HasRGB(channels, layer + ".")) continue;
    const std::string name = LastName(layer);
    // Matched on the last dotted part, in any case, and returned at once, so it wins over any
    // layer met earlier in alphabetical order.
    if (name == "combined" || name == "beauty") return TEXRColour{TEXRColour::RGB, layer};
    if (!first) first = TEXRColour{TEXRColour::RGB, layer};
  }
  return first;
}
