#pragma once
// The panorama tags of a picture file: GPano XMP from a JPEG, PNG, TIFF or
// PSD/PSB, read by the bytes of the file's name. Any thread.

#include "uPanoMetadata.h"

#include <QString>

// Empty (untagged) when the file has no packet, or a packet that cannot be read.
TPanoMetadata ReadPictureMetadata(const QString& fileName);
