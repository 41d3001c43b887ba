#include "resources/Pictures.h"

#include "resources/PictureData.h"

#include <QBuffer>
#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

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
QImage ReadAsPng(QIODevice* device)
{
    QImageReader reader(device, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage Decoded(const PictureData::Png& png)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(png.bytes), static_cast<qsizetype>(png.size));
    QBuffer buffer(&bytes);
    return ReadAsPng(&buffer);
}

// The program icon, decoded from its PNG data at each request: the desktop asks rarely (the
// window's icon once, the tray at its own size), and the decoded sizes would otherwise stay in
// memory for the whole life of a program that rests in the tray.
class CProgramIconEngine : public QIconEngine {
public:
    QIconEngine* clone() const override { return new CProgramIconEngine; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const PictureData::Png& png : PictureData::ProgramIcon())
            sizes.append(QSize(int(png.key), int(png.key)));
        return sizes;
    }

    // Never larger than asked for, as QIcon promises.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return QSize(std::min(side, Largest()), std::min(side, Largest()));
    }

    // The smallest drawing at least as large as asked for, scaled down to it if need be.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize actual = actualSize(size, mode, state);
        const PictureData::Png* best = nullptr;
        for (const PictureData::Png& png : PictureData::ProgramIcon()) {
            if (int(png.key) >= actual.width() && (!best || png.key < best->key))
                best = &png;
        }
        if (!best || actual.isEmpty())
            return {};
        const QImage image = Decoded(*best);
        return QPixmap::fromImage(image.size() == actual ? image : image.scaled(actual, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

private:
    static int Largest() { return kProgramIconSizes.back(); }
};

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

QImage ReadPngFile(const QString& path)
{
    QFile file(path);
    return ReadAsPng(&file);
}

QIcon ProgramIcon()
{
    return QIcon(new CProgramIconEngine);
}

} // namespace Pictures
