#include "uPanoXMP.h"

#include "uFMXProc.h"
#include "uGPano.h"
#include "uXMPPacket.h"

#include <exception>
#include <string_view>

namespace {

constexpr std::string_view kGPanoNamespace = "http://ns.google.com/photos/1.0/panorama/";

}  // namespace

TPanoMetadata ReadPictureMetadata(const TByteSource& source) {
  const TXMPFound found = FindXMP(source);
  if (found.Packet.empty()) return {};
  std::optional<TGPanoProperties> properties = ReadGPanoProperties(found.Packet);
  // A JPEG's later packets add what the first lacks; the XML of those that
  // do not name GPano is never parsed.
  for (const std::string& later : found.Later) {
    if (later.find(kGPanoNamespace) == std::string::npos) continue;
    if (const std::optional<TGPanoProperties> more = ReadGPanoProperties(later))
      MergeGPanoProperties(properties ? *properties : properties.emplace(), *more);
  }
  if (!properties) return {};
  if (!properties->ExtendedGuid.isEmpty() && !found.Extended.empty()) {
    // A broken extension is dropped; the standard packet still counts.
    const std::string extended = AssembleExtendedXMP(source, found.Extended, properties->ExtendedGuid.toStdString());
    // Phones keep depth maps and originals there, megabytes of them: the
    // XML is parsed only when GPano is named at all.
    if (extended.find(kGPanoNamespace) != std::string::npos)
      if (const std::optional<TGPanoProperties> more = ReadGPanoProperties(extended))
        MergeGPanoProperties(*properties, *more);
  }
  return GPanoMetadata(*properties);
}

TPanoMetadata ReadPictureMetadata(const QString& fileName) {
  try {
    const TFileSource source(fileName);
    return ReadPictureMetadata(source);
  } catch (const std::exception&) {  // a file that cannot be opened, or no memory for a packet
    return {};
  }
}
