#include "resources/Pictures.h"

#include "resources/PictureData.h"

#include <QBuffer>
#include <QImageReader>

namespace Pictures {
namespace {

const BitmapSource* FindSource(unsigned id)
{
    for (const BitmapSource& source : kBitmapSources) {
        if (source.id == id)
            return &source;
    }
    return nullptr;
}

// Read as PNG and nothing else: a reader left to detect the format asks every image format
// plugin first, which loads them all (Qt PDF's among them).
QImage Decoded(const PictureData::Png& png)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(png.bytes), static_cast<qsizetype>(png.size));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace

QImage LoadBitmap(unsigned id)
{
    for (const PictureData::Png& png : PictureData::Bitmaps()) {
        if (png.key == id)
            return Decoded(png).convertToFormat(QImage::Format_RGB32);
    }
    return {};
}

QRgb BitmapMaskColour(unsigned id)
{
    const BitmapSource* source = FindSource(id);
    return source ? source->mask : kWhite;
}

QPixmap LoadMaskedBitmap(unsigned id, QRgb mask)
{
    const QImage bitmap = LoadBitmap(id);
    if (bitmap.isNull())
        return {};
    QImage masked = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < masked.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            if (line[x] == (mask | 0xFF000000u))
                line[x] = 0;
        }
    }
    return QPixmap::fromImage(masked);
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (const PictureData::Png& png : PictureData::ProgramIcon())
        icon.addPixmap(QPixmap::fromImage(Decoded(png)));
    return icon;
}

} // namespace Pictures
