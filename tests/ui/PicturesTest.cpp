#include "resources/Pictures.h"

#include <QTest>

class PicturesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bitmap_hasItsSizeAndMaskCorners_data();
    void bitmap_hasItsSizeAndMaskCorners();
    void bitmap_unknownIdIsNull();
    void maskedBitmap_makesMaskColourTransparent();
    void programIcon_coversDesktopSizes();
};

void PicturesTest::bitmap_hasItsSizeAndMaskCorners_data()
{
    QTest::addColumn<unsigned>("id");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("mask");
    QTest::newRow("closed book") << Pictures::kClosedBook << QSize(20, 20) << Pictures::kWhite;
    QTest::newRow("open book") << Pictures::kOpenBook << QSize(20, 20) << Pictures::kWhite;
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
    QVERIFY(bitmap.pixel(size.width() / 2, size.height() / 2) != mask);
}

void PicturesTest::bitmap_unknownIdIsNull()
{
    QVERIFY(Pictures::LoadBitmap(140).isNull());
    QVERIFY(Pictures::LoadMaskedBitmap(0, Pictures::kWhite).isNull());
}

void PicturesTest::maskedBitmap_makesMaskColourTransparent()
{
    const QImage masked = Pictures::LoadMaskedBitmap(Pictures::kOpenBook, Pictures::kWhite).toImage();
    QCOMPARE(masked.size(), QSize(20, 20));
    QCOMPARE(qAlpha(masked.pixel(19, 0)), 0);
    QCOMPARE(qAlpha(masked.pixel(10, 10)), 255);
}

void PicturesTest::programIcon_coversDesktopSizes()
{
    const QIcon icon = Pictures::ProgramIcon();
    for (int size : {16, 32, 48, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) > 200);
    }
}

QTEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
