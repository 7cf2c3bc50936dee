#pragma once
// The GPano properties of an XMP packet (Google's photo-sphere namespace),
// read with QXmlStreamReader in both of XMP's forms: attributes of
// rdf:Description and elements inside it. Matched by namespace URI, never by
// prefix. Any thread.

#include "uPanoMetadata.h"

#include <QString>

#include <map>
#include <optional>
#include <string_view>

// The GPano properties of a packet as their text, by local name (the first
// of repeats wins), and the GUID its xmpNote:HasExtendedXMP names.
struct TGPanoProperties {
  std::map<QString, QString> Values;
  QString ExtendedGuid;
};

// Nothing when the packet is not well-formed XML: whatever was read before
// the fault is dropped.
std::optional<TGPanoProperties> ReadGPanoProperties(std::string_view packet);

// Adds to into the properties of more that into lacks (an extended packet's
// to the standard packet's, a later packet's to the first's), and its
// extension's GUID when into names none.
void MergeGPanoProperties(TGPanoProperties& into, const TGPanoProperties& more);

// The numbers: a crop needs all six of its properties; a number that does
// not parse or is not finite counts as absent (a pose angle as 0). Crop
// sizes are kept as tagged: IsUsableCrop tells whether they can be drawn.
TPanoMetadata GPanoMetadata(const TGPanoProperties& properties);
