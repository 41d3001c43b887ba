/*
 * Checks the program's built-in pictures: bitmaps looked up by number, the pixmaps and icon made
 * from them, and the reading of PNG files. Qt Test calls each _data function first and then runs
 * the test of the same name once per row, so a new picture needs no more than a new row. The mask
 * colour ties the tests together: it marks what is to be transparent, and a picture is judged by
 * where that colour stands and where it does not.
 */
#include "resources/Pictures.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>

namespace {

// The reader's toolbar pictures as (normal, hot) pairs.
const std::pair<unsigned, unsigned> kToolbarPairs[] = {
    {139, 143},
    {144, 147},
    {141, 142},
    {151, 148},
    {149, 150},
    {153, 155},
    {163, 162},
    {160, 159},
    {156, 152},
    {165, 166},
};
// The same twenty ids as in the pairs above, in rising order; a picture added to one table belongs
// in the other too.
const unsigned kToolbarIds[] = {139, 141, 142, 143, 144, 147, 148, 149, 150,
                                151, 152, 153, 155, 156, 159, 160, 162, 163, 165, 166};

// Compares whole QRgb values, alpha included, so the colour passed in must be opaque to match
// pixels of a bitmap without an alpha channel.
int CountOf(const QImage& image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour ? 1 : 0;
    }
    return count;
}

} // namespace

class PicturesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bitmap_hasItsSizeAndMaskCorners_data();
    void bitmap_hasItsSizeAndMaskCorners();
    void bitmap_unknownIdIsNull();
    void hotPicture_isTheNormalOneLit_data();
    void hotPicture_isTheNormalOneLit();
    void maskedBitmap_makesMaskColourTransparent();
    void programIcon_coversDesktopSizes();
    void readPngFile_readsPngAlone_data();
    void readPngFile_readsPngAlone();
};

void PicturesTest::bitmap_hasItsSizeAndMaskCorners_data()
{
    QTest::addColumn<unsigned>("id");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("mask");
    // The alpha byte is FF because pixel() reports the pixels of an image without alpha as opaque.
    constexpr QRgb silver = 0xFFC0C0C0;
    QTest::newRow("130 maker's logo") << Pictures::kMakerLogo << QSize(280, 52) << silver;
    QTest::newRow("132 product logo") << Pictures::kProductLogo << QSize(257, 52) << silver;
    QTest::newRow("134 About logo") << Pictures::kAboutLogo << QSize(68, 106) << Pictures::kWhite;
    QTest::newRow("137 closed book") << Pictures::kClosedBook << QSize(20, 20) << Pictures::kWhite;
    QTest::newRow("138 open book") << Pictures::kOpenBook << QSize(20, 20) << Pictures::kWhite;
    for (unsigned id : kToolbarIds)
        QTest::addRow("%u toolbar", id) << id << QSize(65, 64) << Pictures::kMagenta;
}

void PicturesTest::bitmap_hasItsSizeAndMaskCorners()
{
    QFETCH(unsigned, id);
    QFETCH(QSize, size);
    QFETCH(QRgb, mask);
    const QImage bitmap = Pictures::LoadBitmap(id);
    QCOMPARE(bitmap.size(), size);
    QCOMPARE(bitmap.hasAlphaChannel(), false);
    QCOMPARE(Pictures::BitmapMaskColour(id), mask);
    // The art never touches the top-right corner; the centre is drawn.
    QCOMPARE(bitmap.pixel(size.width() - 1, 0), mask);
    // For a toolbar picture of 65 x 64 this is pixel (32, 32), for the 280 x 52 logo (140, 26).
    QVERIFY(bitmap.pixel(size.width() / 2, size.height() / 2) != mask);
}

void PicturesTest::bitmap_unknownIdIsNull()
{
    // 140 lies between two ids in use, 139 and 141, so a gap in the numbering must give a null
    // image and not a neighbour.
    QVERIFY(Pictures::LoadBitmap(140).isNull());
    QVERIFY(Pictures::LoadMaskedBitmap(0, Pictures::kWhite).isNull());
}

void PicturesTest::hotPicture_isTheNormalOneLit_data()
{
    QTest::addColumn<unsigned>("normal");
    QTest::addColumn<unsigned>("hot");
    for (const auto& [normal, hot] : kToolbarPairs)
        QTest::addRow("%u/%u", normal, hot) << normal << hot;
}

void PicturesTest::hotPicture_isTheNormalOneLit()
{
    QFETCH(unsigned, normal);
    QFETCH(unsigned, hot);
    // Magenta is the transparent area here, so its count falls as the glow grows. Of the 65 * 64 =
    // 4160 pixels, the hot picture must have over 200 fewer in magenta.
    const QImage plain = Pictures::LoadBitmap(normal);
    const QImage lit = Pictures::LoadBitmap(hot);
    // The glow fills part of the transparent area and nothing drawn becomes transparent.
    QVERIFY(CountOf(lit, Pictures::kMagenta) < CountOf(plain, Pictures::kMagenta) - 200);
    QVERIFY(CountOf(lit, Pictures::kMagenta) > 0);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            // Checked one way only: magenta in the hot picture demands magenta in the normal one,
            // while the reverse may differ because the glow covers it.
            if (lit.pixel(x, y) == Pictures::kMagenta)
                QCOMPARE(plain.pixel(x, y), Pictures::kMagenta);
        }
    }
}

void PicturesTest::maskedBitmap_makesMaskColourTransparent()
{
    const QImage masked = Pictures::LoadMaskedBitmap(Pictures::kOpenBook, Pictures::kWhite).toImage();
    QCOMPARE(masked.size(), QSize(20, 20));
    QCOMPARE(qAlpha(masked.pixel(19, 0)), 0);
    QCOMPARE(qAlpha(masked.pixel(10, 10)), 255);
    const QImage print = Pictures::LoadMaskedBitmap(Pictures::kPrint, Pictures::kMagenta).toImage();
    QCOMPARE(qAlpha(print.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(print.pixel(32, 32)), 255);
}

void PicturesTest::programIcon_coversDesktopSizes()
{
    const QIcon icon = Pictures::ProgramIcon();
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
    // Drawn sizes, sizes between them (a tray of 22 pixels) and beyond the largest.
    for (int asked : {16, 22, 32, 48, 256, 512}) {
        // QIcon does not scale a pixmap beyond its largest size, so asking for 512 gives 256,
        // while 22 gives 22.
        const int size = std::min(asked, 256);
        const QImage image = icon.pixmap(asked, asked).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) > 200);
    }
}

void PicturesTest::readPngFile_readsPngAlone_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("read");
    QTest::newRow("PNG") << QByteArray("PNG") << true;
    QTest::newRow("BMP: no PNG") << QByteArray("BMP") << false;
    // An empty format means that nothing is written, so the path names a missing file.
    QTest::newRow("no file") << QByteArray() << false;
}

void PicturesTest::readPngFile_readsPngAlone()
{
    QFETCH(QByteArray, format);
    QFETCH(bool, read);
    QTemporaryDir dir;
    // Named .png whatever it holds: the name decides nothing.
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    QImage written(7, 5, QImage::Format_RGB32);
    written.fill(qRgb(23, 106, 170));
    if (!format.isEmpty())
        QVERIFY(written.save(path, format.constData()));

    const QImage image = Pictures::ReadPngFile(path);
    // A null image is how both a file of another format and a missing file are reported.
    QCOMPARE(image.isNull(), !read);
    if (read)
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32), written);
}

QTEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
