#include "controls/DialogUnits.h"

#include <QFontMetrics>
#include <QTest>

class DialogUnitsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialogFont_isPointSizeAt96Dpi();
    void baseUnits_followTheFont();
    void libraryTemplate_mapsToPixels();
};

void DialogUnitsTest::dialogFont_isPointSizeAt96Dpi()
{
    QCOMPARE(CDialogUnits::DialogFont(QStringLiteral("Arial"), 12).pixelSize(), 16);
    QCOMPARE(CDialogUnits::DialogFont(QStringLiteral("Arial"), 10).pixelSize(), 13);
}

void DialogUnitsTest::baseUnits_followTheFont()
{
    const QFont font = CDialogUnits::DialogFont(QStringLiteral("Arial"), 12);
    const CDialogUnits units(font);
    const QFontMetrics metrics(font);
    // The rounded average width of the 52 letters, and the font's height.
    double letters = 0;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        letters += metrics.horizontalAdvance(QChar(c)) + metrics.horizontalAdvance(QChar(c + 32));
    QVERIFY(qAbs(units.BaseX() - letters / 52) <= 0.5 + 1e-9);
    QCOMPARE(units.BaseY(), metrics.height());
    QCOMPARE(units.X(4), units.BaseX());
    QCOMPARE(units.Y(8), units.BaseY());

    const CDialogUnits larger(CDialogUnits::DialogFont(QStringLiteral("Arial"), 24));
    QVERIFY(larger.BaseX() > units.BaseX());
    QVERIFY(larger.BaseY() > units.BaseY());
}

void DialogUnitsTest::libraryTemplate_mapsToPixels()
{
    // Arial 12, or Liberation Sans with the same metrics: 9 x 17 pixels per base unit.
    const CDialogUnits units(CDialogUnits::DialogFont(QStringLiteral("Arial"), 12));
    QCOMPARE(units.BaseX(), 9);
    QCOMPARE(units.BaseY(), 17);
    QCOMPARE(units.MapSize(345, 208), QSize(776, 442));
    // "Open Book" at 8, 35, 55, 17: 8 x 9 / 4 = 18; 35 x 17 / 8 = 74.4; 55 x 9 / 4 = 123.75; 17 x 17 / 8 = 36.1.
    QCOMPARE(units.MapRect(8, 35, 55, 17), QRect(18, 74, 124, 36));
    // Halves round away from zero: 2 x 9 / 4 = 4.5.
    QCOMPARE(units.X(2), 5);
    QCOMPARE(units.X(-2), -5);
}

QTEST_MAIN(DialogUnitsTest)
#include "DialogUnitsTest.moc"
