#pragma once
// The panorama tags of a picture file: GPano XMP from a JPEG, PNG, TIFF or
// PSD/PSB, read by the bytes of the file's name. Any thread.

#include "uPanoMetadata.h"

#include <QString>

class TByteSource;

// Empty (untagged) when the file has no packet, or a packet that cannot be read.
TPanoMetadata ReadPictureMetadata(const QString& fileName);
// The same from bytes in memory or a file already open.
TPanoMetadata ReadPictureMetadata(const TByteSource& source);
