#include "uPanoXMP.h"

#include "uFMXProc.h"
#include "uGPano.h"
#include "uXMPPacket.h"

#include <exception>

TPanoMetadata ReadPictureMetadata(const TPSDSource& source) {
  const TXMPFound found = FindXMP(source);
  if (found.Packet.empty()) return {};
  std::optional<TGPanoProperties> properties = ReadGPanoProperties(found.Packet);
  if (!properties) return {};
  if (!properties->ExtendedGuid.isEmpty() && !found.Extended.empty()) {
    // A broken extension is dropped; the standard packet still counts.
    const std::string extended = AssembleExtendedXMP(source, found.Extended, properties->ExtendedGuid.toStdString());
    if (!extended.empty())
      if (const std::optional<TGPanoProperties> more = ReadGPanoProperties(extended))
        MergeGPanoProperties(*properties, *more);
  }
  return GPanoMetadata(*properties);
}

TPanoMetadata ReadPictureMetadata(const QString& fileName) {
  try {
    const TPSDFileSource source(fileName);
    return ReadPictureMetadata(source);
  } catch (const std::exception&) {  // a file that cannot be opened, or no memory for a packet
    return {};
  }
}
