// folionex-render-icon SVG OUTFOLDER SIZE...: renders the program's icon to OUTFOLDER/SIZE.png
// for each size, the square bitmaps a desktop's icon theme wants beside the scalable picture.
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

// Sizes are handled in turn, so a bad one ends the run with the PNGs of earlier sizes already
// written. Bad arguments return 2; an unreadable SVG or a failed save returns 1.
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fputs("usage: folionex-render-icon SVG OUTFOLDER SIZE...\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "folionex-render-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "folionex-render-icon: not a size: %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, and the drawing may leave some of them
        // uncovered.
        image.fill(Qt::transparent);
        {
            // The inner block destroys the painter, which ends painting, before the image is
            // saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
        }
        const QString file = folder + QLatin1Char('/') + QString::number(size) + QStringLiteral(".png");
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "folionex-render-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
