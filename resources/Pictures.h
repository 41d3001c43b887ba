#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRgb>

// The program's bitmaps and icon, drawn from SVG sources in pictures.qrc and rendered
// to the exact size each bitmap resource has. A bitmap comes back as an opaque picture
// with its mask colour wherever it is transparent, as the buttons and image lists expect.
namespace Pictures {

constexpr unsigned kProgramIcon = 128;
constexpr unsigned kMakerLogo = 130; // 280 x 52
constexpr unsigned kProductLogo = 132; // 257 x 52
constexpr unsigned kAboutLogo = 134; // 68 x 106
constexpr unsigned kClosedBook = 137; // 20 x 20, white where transparent
constexpr unsigned kOpenBook = 138; // 20 x 20, white where transparent

// The toolbar pictures of the reader, 65 x 64, magenta where transparent; the second
// of each pair is the highlighted (hot) variant of the first.
constexpr unsigned kPrint = 139, kPrintHot = 143;
constexpr unsigned kPreview = 144, kPreviewHot = 147;
constexpr unsigned kSearch = 141, kSearchHot = 142;
constexpr unsigned kLarger = 151, kLargerHot = 148;
constexpr unsigned kSmaller = 149, kSmallerHot = 150;
constexpr unsigned kAutoScroll = 153, kAutoScrollHot = 155;
constexpr unsigned kFinished = 163, kFinishedHot = 162;
constexpr unsigned kTray = 160, kTrayHot = 159;
constexpr unsigned kMarkExit = 156, kMarkExitHot = 152;

constexpr QRgb kMagenta = 0xFFFF00FF;
constexpr QRgb kWhite = 0xFFFFFFFF;

// The bitmap resource `id` at its bitmap size (Format_RGB32), or a null image for an
// id that is not a bitmap of this program.
QImage LoadBitmap(unsigned id);

// The colour that is transparent in bitmap `id` (magenta, white or silver).
QRgb BitmapMaskColour(unsigned id);

// Bitmap `id` with every pixel of `mask` made transparent, as an image list with a mask
// shows it (the book list uses white for 137 and 138).
QPixmap LoadMaskedBitmap(unsigned id, QRgb mask);

// Icon 128 in the sizes a desktop asks for (16 to 256 pixels).
QIcon ProgramIcon();

} // namespace Pictures
