#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRgb>

#include "resources/PictureSources.h"

// The program's bitmaps and icon, drawn at build time from SVG sources at the exact size each
// bitmap resource has (PictureSources.h). A bitmap comes back as an opaque picture with its
// mask colour wherever it is transparent, as the buttons and image lists expect.
namespace Pictures {

// The bitmap resource `id` at its bitmap size (Format_RGB32), or a null image for an
// id that is not a bitmap of this program.
QImage LoadBitmap(unsigned id);

// The colour that is transparent in bitmap `id` (magenta, white or silver).
QRgb BitmapMaskColour(unsigned id);

// Bitmap `id` with every pixel of `mask` made transparent, as an image list with a mask
// shows it (the book list uses white for 137 and 138).
QPixmap LoadMaskedBitmap(unsigned id, QRgb mask);

// The PNG file (or Qt resource) at `path`, read as PNG alone: no image format plugin is
// loaded to be asked whether it reads the file. A null image when it is no PNG.
QImage ReadPngFile(const QString& path);

// Icon 128 in the sizes a desktop asks for (16 to 256 pixels).
QIcon ProgramIcon();

} // namespace Pictures
