#include "resources/Pictures.h"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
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
    const char* file; // in :/pictures/
    int width;
    int height;
    QRgb mask; // colour of the transparent pixels
    QRgb matte; // the background the picture is shown on: soft edges blend into it
    bool hot; // the highlighted variant: the picture on a warm glow
};

constexpr QRgb kBookListBack = 0xFFAFDEF8; // RGB(175,222,248)
constexpr QRgb kToolbarBack = 0xFF63A4D1; // RGB(99,164,209)
constexpr QRgb kSilver = 0xFFC0C0C0;
// The library window's gradient where the two logos sit: near its top and its bottom.
constexpr QRgb kGradientTop = 0xFF2170AF;
constexpr QRgb kGradientBottom = 0xFFA0D2F0;

constexpr BitmapSource Toolbar(unsigned id, const char* file, bool hot)
{
    return {id, file, 65, 64, kMagenta, kToolbarBack, hot};
}

constexpr std::array kBitmaps{
    BitmapSource{kMakerLogo, "maker_logo.svg", 280, 52, kSilver, kGradientBottom, false},
    BitmapSource{kProductLogo, "product_logo.svg", 257, 52, kSilver, kGradientTop, false},
    BitmapSource{kAboutLogo, "about_logo.svg", 68, 106, kWhite, kWhite, false},
    BitmapSource{kClosedBook, "closed_book.svg", 20, 20, kWhite, kBookListBack, false},
    BitmapSource{kOpenBook, "open_book.svg", 20, 20, kWhite, kBookListBack, false},
    Toolbar(kPrint, "print.svg", false),
    Toolbar(kPrintHot, "print.svg", true),
    Toolbar(kPreview, "preview.svg", false),
    Toolbar(kPreviewHot, "preview.svg", true),
    Toolbar(kSearch, "search.svg", false),
    Toolbar(kSearchHot, "search.svg", true),
    Toolbar(kLarger, "larger.svg", false),
    Toolbar(kLargerHot, "larger.svg", true),
    Toolbar(kSmaller, "smaller.svg", false),
    Toolbar(kSmallerHot, "smaller.svg", true),
    Toolbar(kAutoScroll, "autoscroll.svg", false),
    Toolbar(kAutoScrollHot, "autoscroll.svg", true),
    Toolbar(kFinished, "finished.svg", false),
    Toolbar(kFinishedHot, "finished.svg", true),
    Toolbar(kTray, "tray.svg", false),
    Toolbar(kTrayHot, "tray.svg", true),
    Toolbar(kMarkExit, "mark_exit.svg", false),
    Toolbar(kMarkExitHot, "mark_exit.svg", true),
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

// The hot picture: the same drawing, lit from behind by a soft warm light.
QImage OnGlow(const QImage& picture)
{
    QImage lit(picture.size(), QImage::Format_ARGB32_Premultiplied);
    lit.fill(Qt::transparent);
    QPainter painter(&lit);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(picture.size()));
    QRadialGradient glow(area.center(), std::min(area.width(), area.height()) / 2);
    glow.setColorAt(0, QColor(255, 250, 205, 255));
    glow.setColorAt(0.6, QColor(255, 236, 150, 220));
    glow.setColorAt(1, QColor(255, 220, 110, 0));
    painter.fillRect(area, glow);
    painter.drawImage(QPointF(0, 0), picture);
    return lit;
}

// Nearly transparent pixels become the mask colour; the rest are blended over the matte.
// A drawn pixel that happens to equal the mask colour is nudged so that it stays visible.
QImage Flatten(const QImage& picture, QRgb mask, QRgb matte)
{
    constexpr int kOpaqueFrom = 16;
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

} // namespace

QImage LoadBitmap(unsigned id)
{
    const BitmapSource* source = FindBitmap(id);
    if (!source)
        return {};
    const QSize size(source->width, source->height);
    const QImage picture = RenderSvg(source->file, size);
    return Flatten(source->hot ? OnGlow(picture) : picture, source->mask, source->matte);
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

} // namespace Pictures
