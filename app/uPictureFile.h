#pragma once
// Picture files by their extension, decoded the way the viewer opens them:
// through the extended bitmap, as the format table (uFileFormats.h) says.
// Every write goes through SaveFileAtomically (uSaveFile.h). Main thread or
// any one thread at a time; no state.

#include "uBitmap.h"
#include "uDecoderClient.h"
#include "uFileList.h"

#include <QImage>
#include <QSize>
#include <QString>

// What the viewer would make of the name: NotSupport when no file exists
// under it (links are followed; a folder is no file), else its extension's kind.
TExtType GetFileKind(const QString& fileName);

// Decodes the file into picture by its extension, in the decoding helper
// (uDecoderClient.h); false when it is refused (unknown extension, a file
// the decoder does not accept), its reader failed or the helper stopped,
// leaving picture as it was; reason, when given, then says why in the
// user's language, when anything is known.
bool LoadPictureFile(const QString& fileName, TBitmap& picture, QString* reason = nullptr);

// Whether SavePictureFile writes this kind of file: the table's writable
// rows (.jpg, .jpeg, .png, .bmp, .psd, .tga).
bool CanSavePictureFile(const QString& fileName);
// Encodes the picture by the file's extension (quality 0..100 for JPEG, -1
// the codec's default); true when the whole file was written.
bool SavePictureFile(const QString& fileName, const TBitmap& picture, int quality = -1);

// The file's name without its folder, as captions and messages show it.
QString NameWithoutFolder(const QString& fileName);

// The viewer's message for a file it cannot show: Orbel can't open "name".
// With a reason, the reason follows on a line of its own.
QString CantOpenText(const QString& fileName, const QString& reason = {});
// The same for a file that cannot be written: Orbel can't save "name".
QString CantSaveText(const QString& fileName);
// The same for an output name the writers cannot reach (see QtCanNameFile).
QString CantNameOutputText(const QString& fileName);
