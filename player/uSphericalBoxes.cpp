#include "uSphericalBoxes.h"

#include "uFileName.h"
#include "uMP4Boxes.h"

#include <QXmlStreamReader>

#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>

namespace {

using namespace MP4;

// The V1 spherical box: a uuid box of this user type in the video track.
constexpr uint8_t kSphericalV1[16] = {0xff, 0xcc, 0x82, 0x63, 0xf8, 0x55, 0x4a, 0x93,
                                      0x88, 0x14, 0x58, 0x7a, 0x02, 0x52, 0x1f, 0xdd};
// A visual sample entry's own fields before its child boxes.
constexpr size_t kVisualSampleEntry = 78;
// A full box's version and flags.
constexpr size_t kFullBox = 4;

// A sample description and V1's XML are a few hundred bytes; these are generous.
constexpr uint64_t kMaxSampleDescription = 1 << 20;
constexpr uint64_t kMaxSphericalXML = 1 << 20;

std::vector<TBox> ChildrenOf(const TBoxBytes& bytes, const TBox& box, uint64_t skip = 0) {
  if (box.Size() < skip) return {};
  return Children(bytes, box.payload + skip, box.end);
}

// The first track whose handler is 'vide'.
std::optional<TBox> FirstVideoTrack(const TBoxBytes& bytes, const TBox& movie) {
  for (const TBox& trak : ChildrenOf(bytes, movie)) {
    if (trak.type != Fourcc("trak")) continue;
    const std::optional<TBox> mdia = Child(ChildrenOf(bytes, trak), Fourcc("mdia"));
    if (!mdia) continue;
    const std::optional<TBox> hdlr = Child(ChildrenOf(bytes, *mdia), Fourcc("hdlr"));
    // version and flags, pre-defined, then the handler type
    uint8_t handler[12];
    if (hdlr && hdlr->Size() >= 12 && bytes.Read(hdlr->payload, handler, sizeof handler) &&
        ReadBig(handler + 8, 4) == Fourcc("vide"))
      return trak;
  }
  return std::nullopt;
}

// The track's first sample entry (trak/mdia/minf/stbl/stsd), read into memory.
std::vector<uint8_t> FirstSampleEntry(const TBoxBytes& bytes, const TBox& trak) {
  TBox box = trak;
  for (const uint32_t type : {Fourcc("mdia"), Fourcc("minf"), Fourcc("stbl"), Fourcc("stsd")}) {
    const std::vector<TBox> level = ChildrenOf(bytes, box);
    const std::optional<TBox> child = Child(level, type);
    if (!child) return {};
    box = *child;
  }
  const std::vector<TBox> entries = ChildrenOf(bytes, box, kFullBox + 4);  // past the entry count
  if (entries.empty()) return {};
  return ReadPayload(bytes, entries.front(), kMaxSampleDescription);
}

void ReadStereoMode(uint8_t mode, TPanoMetadata& metadata) {
  // 0 mono, 3 a layout only a mesh tells; anything this viewer does not draw
  // is shown whole, as mono.
  constexpr TStereoLayout kModes[] = {TStereoLayout::Mono, TStereoLayout::TopBottom, TStereoLayout::LeftRight,
                                      TStereoLayout::Mono, TStereoLayout::RightLeft};
  metadata.Stereo = mode < std::size(kModes) ? kModes[mode] : TStereoLayout::Mono;
}

double Fixed16(const uint8_t* p) { return static_cast<int32_t>(ReadBig(p, 4)) / 65536.0; }
double Fixed32(const uint8_t* p) { return static_cast<double>(ReadBig(p, 4)) / 4294967296.0; }

// Spherical Video V2 in the sample entry's payload.
void ReadV2(const std::vector<uint8_t>& entry, TPanoMetadata& metadata) {
  if (entry.size() < kVisualSampleEntry) return;
  const std::vector<TBox> entryBoxes = Children(entry, kVisualSampleEntry, entry.size());
  if (const std::optional<TBox> st3d = Child(entryBoxes, Fourcc("st3d")); st3d && st3d->Size() >= kFullBox + 1)
    ReadStereoMode(entry[st3d->payload + kFullBox], metadata);
  const std::optional<TBox> sv3d = Child(entryBoxes, Fourcc("sv3d"));
  const std::optional<TBox> proj = sv3d ? Child(Children(entry, sv3d->payload, sv3d->end), Fourcc("proj")) : std::nullopt;
  if (!proj) return;
  const std::vector<TBox> projection = Children(entry, proj->payload, proj->end);
  const std::optional<TBox> equi = Child(projection, Fourcc("equi"));
  // Cube maps and meshes are drawn as before: the whole proj box is ignored.
  if (!equi || Child(projection, Fourcc("cbmp")) || Child(projection, Fourcc("mshp"))) return;
  if (equi->Size() < kFullBox + 16) return;
  const uint8_t* bounds = &entry[equi->payload + kFullBox];  // top, bottom, left, right
  metadata.Bounds = TPanoBounds{Fixed32(bounds + 8), Fixed32(bounds), Fixed32(bounds + 12), Fixed32(bounds + 4)};
  if (const std::optional<TBox> prhd = Child(projection, Fourcc("prhd")); prhd && prhd->Size() >= kFullBox + 12) {
    const uint8_t* pose = &entry[prhd->payload + kFullBox];  // yaw, pitch, roll
    metadata.PoseHeading = 0.0 - Fixed16(pose);
    metadata.PosePitch = Fixed16(pose + 4);
    metadata.PoseRoll = Fixed16(pose + 8);
    // The pose turns the picture into the world, whose front is where the
    // view starts (a V1 initial view still says otherwise).
    if (!metadata.InitialHeading) metadata.InitialHeading = 0;
  }
}

// The GSpherical elements of V1's XML by local name; nothing when it is
// not well-formed.
std::optional<std::map<QString, QString>> SphericalElements(const uint8_t* data, size_t size) {
  static const QString kGSpherical = QStringLiteral("http://ns.google.com/videos/1.0/spherical/");
  QXmlStreamReader xml(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  std::map<QString, QString> elements;
  int depth = 0;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    if (token == QXmlStreamReader::StartElement && xml.namespaceUri() == kGSpherical && depth > 0) {
      const QString name = xml.name().toString();
      const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
      if (xml.hasError()) break;
      elements.emplace(name, text);
    } else if (token == QXmlStreamReader::StartElement) {
      ++depth;
    } else if (token == QXmlStreamReader::EndElement && --depth == 0) {
      return elements;
    }
  }
  if (xml.hasError()) return std::nullopt;
  return elements;
}

std::optional<double> Number(const std::map<QString, QString>& elements, const char* name) {
  const auto found = elements.find(QLatin1StringView(name));
  if (found == elements.end()) return std::nullopt;
  bool ok = false;
  const double value = found->second.toDouble(&ok);
  if (!ok || !std::isfinite(value) || std::fabs(value) > 9.0e15) return std::nullopt;
  return value;
}

// Spherical Video V1: the uuid box's XML.
void ReadV1(const TBoxBytes& bytes, const TBox& trak, TPanoMetadata& metadata) {
  std::vector<uint8_t> xml;
  for (const TBox& box : ChildrenOf(bytes, trak)) {
    uint8_t uuid[16];
    if (box.type == Fourcc("uuid") && box.Size() >= 16 && bytes.Read(box.payload, uuid, 16) &&
        std::memcmp(uuid, kSphericalV1, 16) == 0) {
      xml = ReadPayload(bytes, box, kMaxSphericalXML, 16);
      break;
    }
  }
  if (xml.empty()) return;
  const auto elements = SphericalElements(xml.data(), xml.size());
  if (!elements) return;
  const auto text = [&](const char* name) {
    const auto found = elements->find(QLatin1StringView(name));
    return found == elements->end() ? QString() : found->second;
  };
  const QString stereo = text("StereoMode");
  metadata.Stereo = stereo == QLatin1StringView("top-bottom")   ? TStereoLayout::TopBottom
                    : stereo == QLatin1StringView("left-right") ? TStereoLayout::LeftRight
                                                                : TStereoLayout::Mono;
  const QString projection = text("ProjectionType");
  if (!projection.isEmpty() && projection != QLatin1StringView("equirectangular")) return;
  const auto pixels = [&](const char* name) {
    const std::optional<double> value = Number(*elements, name);
    return value && *value == std::floor(*value) ? std::optional<int64_t>(static_cast<int64_t>(*value)) : std::nullopt;
  };
  const auto fullWidth = pixels("FullPanoWidthPixels"), fullHeight = pixels("FullPanoHeightPixels");
  const auto width = pixels("CroppedAreaImageWidthPixels"), height = pixels("CroppedAreaImageHeightPixels");
  const auto left = pixels("CroppedAreaLeftPixels"), top = pixels("CroppedAreaTopPixels");
  if (fullWidth && fullHeight && width && height && left && top) {
    const TPanoCrop crop{*fullWidth, *fullHeight, *width, *height, *left, *top};
    if (IsUsableCrop(crop)) {
      const double w = static_cast<double>(crop.FullWidth), h = static_cast<double>(crop.FullHeight);
      metadata.Bounds = TPanoBounds{static_cast<double>(crop.Left) / w, static_cast<double>(crop.Top) / h,
                                    static_cast<double>(crop.FullWidth - crop.Left - crop.Width) / w,
                                    static_cast<double>(crop.FullHeight - crop.Top - crop.Height) / h};
    }
  }
  metadata.InitialHeading = Number(*elements, "InitialViewHeadingDegrees");
  metadata.InitialPitch = Number(*elements, "InitialViewPitchDegrees");
}

TPanoMetadata ReadSphericalMetadata(const TBoxBytes& bytes) {
  const std::vector<TBox> top = Children(bytes, 0, bytes.Size());
  const std::optional<TBox> movie = Child(top, Fourcc("moov"));
  if (!movie) return {};
  const std::optional<TBox> trak = FirstVideoTrack(bytes, *movie);
  if (!trak) return {};
  TPanoMetadata metadata;
  ReadV1(bytes, *trak, metadata);  // the older tags, which V2's replace where both are present
  ReadV2(FirstSampleEntry(bytes, *trak), metadata);
  return metadata;
}

}  // namespace

TPanoMetadata ReadMovieBoxMetadata(const std::vector<uint8_t>& moov) { return ReadSphericalMetadata(TBoxBytes(moov)); }

TPanoMetadata ReadMovieMetadata(const QString& fileName) {
  const TReadOnlyFile file(fileName);
  if (!file.IsOpen()) return {};
  return ReadSphericalMetadata(TBoxBytes(file.Fd(), file.Size()));
}
