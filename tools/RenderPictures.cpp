// folionex-render-pictures PICTURES OUT_CPP ICON_FOLDER SIZE...
// Draws the program's pictures at build time from their SVG sources in the folder PICTURES:
// every bitmap of PictureSources and the program icon's window sizes as PNG data in the C++
// source OUT_CPP (the definitions of PictureData.h), and the icon's sizes for a desktop's icon
// theme as ICON_FOLDER/SIZE.png.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QSaveFile>
#include <QString>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdio>

#include "resources/PictureSources.h"

using namespace Pictures;

namespace {

QString g_pictures;

// The picture of file at size; a null image when the file cannot be read.
QImage RenderSvg(const char* file, QSize size)
{
    QSvgRenderer renderer(g_pictures + QLatin1Char('/') + QLatin1String(file));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "folionex-render-pictures: cannot read %s\n", file);
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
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

QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A C++ array named name holding bytes.
QByteArray ArrayOf(const char* name, const QByteArray& bytes)
{
    QByteArray text = "const unsigned char " + QByteArray(name) + "[] = {";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i % 20 == 0)
            text += "\n   ";
        text += ' ' + QByteArray::number(static_cast<unsigned char>(bytes[i])) + ',';
    }
    return text + "\n};\n";
}

// The PictureData list function name over the arrays of pngs, keyed by keys.
QByteArray ListOf(const char* function, const QList<QPair<unsigned, QByteArray>>& pngs, const char* prefix)
{
    QByteArray text;
    for (const auto& [key, png] : pngs)
        text += ArrayOf((QByteArray(prefix) + QByteArray::number(key)).constData(), png);
    text += "const Png k" + QByteArray(function) + "[] = {\n";
    for (const auto& [key, png] : pngs) {
        const QByteArray name = prefix + QByteArray::number(key);
        text += "    {" + QByteArray::number(key) + ", " + name + ", sizeof " + name + "},\n";
    }
    return text + "};\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: folionex-render-pictures PICTURES OUT_CPP ICON_FOLDER SIZE...\n", stderr);
        return 2;
    }
    // The pictures' text needs the font database, which needs an application (offscreen).
    QGuiApplication application(argc, argv);
    g_pictures = QString::fromLocal8Bit(argv[1]);

    QList<QPair<unsigned, QByteArray>> bitmaps;
    for (const BitmapSource& source : kBitmapSources) {
        const QImage picture = RenderSvg(source.file, QSize(source.width, source.height));
        if (picture.isNull())
            return 1;
        bitmaps.append({source.id, Png(Flatten(source.hot ? OnGlow(picture) : picture, source.mask, source.matte))});
    }
    QList<QPair<unsigned, QByteArray>> icon;
    for (int size : kProgramIconSizes) {
        const QImage picture = RenderSvg(kProgramIconFile, QSize(size, size));
        if (picture.isNull())
            return 1;
        icon.append({static_cast<unsigned>(size), Png(picture)});
    }

    QSaveFile source(QString::fromLocal8Bit(argv[2]));
    if (source.open(QIODevice::WriteOnly)) {
        source.write("// Written by folionex-render-pictures from resources/pictures/: do not edit.\n"
                     "#include \"resources/PictureData.h\"\n\nnamespace PictureData {\nnamespace {\n\n");
        source.write(ListOf("Bitmaps", bitmaps, "kBitmap"));
        source.write(ListOf("ProgramIcon", icon, "kIcon"));
        source.write("\n} // namespace\n\n"
                     "std::span<const Png> Bitmaps() { return kBitmaps; }\n"
                     "std::span<const Png> ProgramIcon() { return kProgramIcon; }\n\n"
                     "} // namespace PictureData\n");
    }
    if (!source.commit()) {
        std::fprintf(stderr, "folionex-render-pictures: cannot write %s\n", argv[2]);
        return 1;
    }

    const QString iconFolder = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "folionex-render-pictures: not a size: %s\n", argv[i]);
            return 2;
        }
        const QImage picture = RenderSvg(kProgramIconFile, QSize(size, size));
        const QString file = iconFolder + QLatin1Char('/') + QString::number(size) + QStringLiteral(".png");
        if (picture.isNull() || !picture.save(file, "PNG")) {
            std::fprintf(stderr, "folionex-render-pictures: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
