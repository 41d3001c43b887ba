#include "resources/Pictures.h"

#include <QPainter>
#include <QSvgRenderer>

#include <array>
#include <mutex>

// Outside any namespace: the resource initialiser of a static library must be pulled in
// by name, or the linker drops it.
static void InitPictureResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(pictures); });
}

namespace Pictures {
namespace {

struct BitmapSource {
    unsigned id;
    const char* file;  // in :/pictures/
    int width;
    int height;
    QRgb mask;   // colour of the transparent pixels
    QRgb matte;  // the background the picture is shown on: soft edges blend into it
};

constexpr QRgb kBookListBack = 0xFFAFDEF8;  // RGB(175,222,248)

constexpr std::array kBitmaps{
    BitmapSource{kClosedBook, "closed_book.svg", 20, 20, kWhite, kBookListBack},
    BitmapSource{kOpenBook, "open_book.svg", 20, 20, kWhite, kBookListBack},
};

const BitmapSource* FindBitmap(unsigned id)
{
    for (const BitmapSource& source : kBitmaps) {
        if (source.id == id)
            return &source;
    }
    return nullptr;
}

QImage RenderSvg(const char* file, QSize size)
{
    InitPictureResources();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/pictures/") + QLatin1String(file));
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// Mostly transparent pixels become the mask colour; the rest are blended over the matte.
// A drawn pixel that happens to equal the mask colour is nudged so that it stays visible.
QImage Flatten(const QImage& picture, QRgb mask, QRgb matte)
{
    constexpr int kOpaqueFrom = 96;
    QImage result(picture.size(), QImage::Format_RGB32);
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(in[x]);
            if (a < kOpaqueFrom) {
                out[x] = mask;
                continue;
            }
            auto blend = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
            QRgb colour = qRgb(blend(qRed(in[x]), qRed(matte)), blend(qGreen(in[x]), qGreen(matte)),
                               blend(qBlue(in[x]), qBlue(matte)));
            if (colour == (mask | 0xFF000000u))
                colour ^= 1u;
            out[x] = colour;
        }
    }
    return result;
}

}  // namespace

QImage LoadBitmap(unsigned id)
{
    const BitmapSource* source = FindBitmap(id);
    if (!source)
        return {};
    const QImage picture = RenderSvg(source->file, QSize(source->width, source->height));
    return Flatten(picture, source->mask, source->matte);
}

QRgb BitmapMaskColour(unsigned id)
{
    const BitmapSource* source = FindBitmap(id);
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
    for (int size : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256})
        icon.addPixmap(QPixmap::fromImage(RenderSvg("program_icon.svg", QSize(size, size))));
    return icon;
}

}  // namespace Pictures
