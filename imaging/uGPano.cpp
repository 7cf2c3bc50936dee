/*
 * Reads the GPano properties of an XMP packet and turns their text into panorama numbers.
 * ReadGPanoProperties streams the XML and passes each attribute, and the text of each GPano or
 * xmpNote element, to Keep. MergeGPanoProperties then folds in other packets, and GPanoMetadata
 * parses the text last through Number and Pixels. Properties stay as text until then, so a value
 * that does not parse only goes missing at the end.
 */
#include "uGPano.h"

#include <QXmlStreamReader>

#include <cmath>

namespace {

const QString kGPano = QStringLiteral("http://ns.google.com/photos/1.0/panorama/");
const QString kXmpNote = QStringLiteral("http://ns.adobe.com/xmp/note/");
const QString kHasExtendedXMP = QStringLiteral("HasExtendedXMP");

// Values.emplace leaves a name already present untouched, so the first of repeated properties
// wins, and only the first HasExtendedXMP GUID is kept. Trimming lets indented element text such
// as " 4000 " parse as a number.
void Keep(TGPanoProperties& properties, const QStringView uri, const QStringView name, const QString& value) {
  if (uri == kGPano)
    properties.Values.emplace(name.toString(), value.trimmed());
  else if (uri == kXmpNote && name == kHasExtendedXMP && properties.ExtendedGuid.isEmpty())
    properties.ExtendedGuid = value.trimmed();
}

// Absent, unparsable and non-finite text ("abc", "inf", "nan") all give nothing.
std::optional<double> Number(const TGPanoProperties& properties, const char* name) {
  const auto found = properties.Values.find(QLatin1StringView(name));
  if (found == properties.Values.end()) return std::nullopt;
  bool ok = false;
  const double value = found->second.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Pixel counts are integers; "4000.0" is read too, a fraction is not.
std::optional<int64_t> Pixels(const TGPanoProperties& properties, const char* name) {
  const auto found = properties.Values.find(QLatin1StringView(name));
  if (found == properties.Values.end()) return std::nullopt;
  bool ok = false;
  // "4000" is taken here; "4000.0" fails toLongLong and falls to the double path; "4000.5" fails
  // the floor test.
  const qlonglong whole = found->second.toLongLong(&ok);
  if (ok) return whole;
  const std::optional<double> value = Number(properties, name);
  // The bound also keeps the cast to int64_t in range.
  constexpr double kLimit = 9.0e15;  // exact in a double
  if (!value || *value != std::floor(*value) || std::fabs(*value) > kLimit) return std::nullopt;
  return static_cast<int64_t>(*value);
}

}  // namespace

std::optional<TGPanoProperties> ReadGPanoProperties(std::string_view packet) {
  QXmlStreamReader xml(QByteArray::fromRawData(packet.data(), static_cast<qsizetype>(packet.size())));
  TGPanoProperties properties;
  // Counts the open elements so that the root's end tag can be recognised.
  int depth = 0;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      for (const QXmlStreamAttribute& attribute : xml.attributes())
        Keep(properties, attribute.namespaceUri(), attribute.name(), attribute.value().toString());
      const QString uri = xml.namespaceUri().toString();
      if (uri == kGPano || uri == kXmpNote) {
        const QString name = xml.name().toString();
        // Reads the element's text, nested children included; its attributes were already kept
        // above.
        const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (xml.hasError()) break;
        Keep(properties, uri, name, value);
        --depth;  // readElementText consumed the end tag
      }
    } else if (token == QXmlStreamReader::EndElement) {
      // Whatever follows the packet's root (trailing padding, a JPEG's
      // stray bytes) is not the packet's business.
      if (--depth == 0) return properties;
    }
  }
  // Reached only when the root never closes or the reader stopped on an error; an error drops
  // everything read so far.
  if (xml.hasError()) return std::nullopt;
  return properties;
}

// emplace keeps into's own values, so into wins on any name both have.
void MergeGPanoProperties(TGPanoProperties& into, const TGPanoProperties& more) {
  for (const auto& [name, value] : more.Values) into.Values.emplace(name, value);
  if (into.ExtendedGuid.isEmpty()) into.ExtendedGuid = more.ExtendedGuid;
}

TPanoMetadata GPanoMetadata(const TGPanoProperties& properties) {
  TPanoMetadata metadata;
  const auto fullWidth = Pixels(properties, "FullPanoWidthPixels");
  const auto fullHeight = Pixels(properties, "FullPanoHeightPixels");
  const auto width = Pixels(properties, "CroppedAreaImageWidthPixels");
  const auto height = Pixels(properties, "CroppedAreaImageHeightPixels");
  const auto left = Pixels(properties, "CroppedAreaLeftPixels");
  const auto top = Pixels(properties, "CroppedAreaTopPixels");
  // All six must be present; a partial crop leaves Crop unset.
  if (fullWidth && fullHeight && width && height && left && top)
    metadata.Crop = TPanoCrop{*fullWidth, *fullHeight, *width, *height, *left, *top};
  // Pose angles default to 0, while the initial-view values stay absent when missing.
  metadata.PoseHeading = Number(properties, "PoseHeadingDegrees").value_or(0);
  metadata.PosePitch = Number(properties, "PosePitchDegrees").value_or(0);
  metadata.PoseRoll = Number(properties, "PoseRollDegrees").value_or(0);
  metadata.InitialHeading = Number(properties, "InitialViewHeadingDegrees");
  metadata.InitialPitch = Number(properties, "InitialViewPitchDegrees");
  metadata.InitialHorizontalFov = Number(properties, "InitialHorizontalFOVDegrees");
  return metadata;
}
