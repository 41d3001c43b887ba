/*
 * Checks how a picture button paints and reacts by comparing single pixels of a grabbed window
 * with the source bitmap and the palette. Before each test a window in a known colour is built
 * with a toolbar button on it; some tests place a further button on the same window. Simulated
 * mouse events change a button's state, the window is grabbed again, and shared helpers compare
 * the picture area and the edge. The grab is taken from the window, so pixels a button leaves
 * unpainted appear in the window colour.
 */
#include "controls/BmpButton.h"
#include "tests/support/Checked.h"
#include "controls/core/ColourFunctions.h"
#include "controls/TBButton.h"
#include "resources/Pictures.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Opaque alpha is part of the value, because pixel() on an RGB32 image returns 0xFF in the top
// byte and QCOMPARE compares all 32 bits.
constexpr QRgb kWindowColour = 0xFF0A141E;
constexpr COLORREF kBack = RGB(99, 164, 209);

// COLORREF keeps red in its lowest byte while QRgb keeps blue there, so the channels are taken
// apart and put together again; a plain cast would swap red and blue.
QRgb Rgb(COLORREF colour)
{
    return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

} // namespace

class BmpButtonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void toolbarButton_showsPictureOnItsBackground();
    void toolbarButton_hoverShowsHotPictureAndRaisedEdge();
    void toolbarButton_latchedShowsRaisedEdge();
    void toolbarButton_disabledIsDimmedOnDarkerBackground();
    void toolbarButton_clickLeavesItCold();
    void logoButton_samePictureTwiceHoversWithEdgeOnly();
    void buttonWithoutPictures_paintsNothing();
    void framedButton_sinksWhilePressed();

private:
    // Image coordinates are the button's own: (0, 0) is its top-left pixel wherever it stands in
    // the window.
    QImage Render(const QWidget* button) const
    {
        return m_window->grab(button->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    void VerifyPicture(const QImage& render, unsigned id, QRgb back, const QRect& area) const;
    void VerifyRaisedEdge(const QImage& render, const QPalette& palette) const;

    QWidget* m_window = nullptr;
    CTBButton* m_print = nullptr;
};

void BmpButtonTest::init()
{
    m_window = new QWidget;
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kWindowColour));
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);
    m_window->resize(400, 200);
    // The toolbar button gets its parent before the window is shown, so it appears together with
    // the window. Buttons added later by single tests need their own show() call.
    m_print = new CTBButton(1006, Pictures::kPrint, Pictures::kPrintHot, kBack, QStringLiteral("Open the Printing screen"));
    m_print->m_button.setParent(m_window);
    // Wider and lower than the picture, as the reader's template makes it.
    m_print->m_button.setGeometry(10, 10, 74, 60);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void BmpButtonTest::cleanup()
{
    // The button inside m_print is also a child of the window, and a QWidget deletes its remaining
    // children. Deleting m_print first takes the button out of the window before the window goes.
    delete m_print;
    delete m_window;
}

// Every pixel of `area` shows bitmap `id` with its transparent pixels in `back`.
void BmpButtonTest::VerifyPicture(const QImage& render, unsigned id, QRgb back, const QRect& area) const
{
    // Bitmap and render are read at the same x and y, so this holds only for a picture drawn
    // unscaled at the button's top-left corner, and `area` must lie inside both images. QFAIL
    // leaves just this helper, not the calling test.
    const QImage bitmap = Pictures::LoadBitmap(id);
    const QRgb mask = Pictures::BitmapMaskColour(id);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb expected = bitmap.pixel(x, y) == mask ? back : bitmap.pixel(x, y);
            if (render.pixel(x, y) != expected)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 of picture %3 differs").arg(x).arg(y).arg(id)));
        }
    }
}

void BmpButtonTest::VerifyRaisedEdge(const QImage& render, const QPalette& palette) const
{
    // The edge is two pixels wide, with different colours in its outer and inner ring. For the 74
    // x 60 toolbar button right is 73 and bottom is 59, so columns 73 and 72 are sampled. Offset
    // 20 keeps the samples clear of the corners, which requires a button larger than that in both
    // directions.
    const int right = render.width() - 1, bottom = render.height() - 1;
    QCOMPARE(render.pixel(0, 20), palette.color(QPalette::Midlight).rgb());
    QCOMPARE(render.pixel(20, 0), palette.color(QPalette::Midlight).rgb());
    QCOMPARE(render.pixel(1, 20), palette.color(QPalette::Light).rgb());
    QCOMPARE(render.pixel(right, 20), palette.color(QPalette::Shadow).rgb());
    QCOMPARE(render.pixel(20, bottom), palette.color(QPalette::Shadow).rgb());
    QCOMPARE(render.pixel(right - 1, 20), palette.color(QPalette::Dark).rgb());
}

void BmpButtonTest::toolbarButton_showsPictureOnItsBackground()
{
    const CBmpButton& button = m_print->m_button;
    QCOMPARE(m_print->m_nID, 1006u);
    QCOMPARE(m_print->GetTip(), QStringLiteral("Open the Printing screen"));
    QCOMPARE(button.m_cxImage, 65);
    QCOMPARE(button.m_cyImage, 64);
    QCOMPARE(button.m_bFramed, 0);
    QCOMPARE(button.m_bShowFocus, 0);

    const QImage render = Render(&button);
    // The picture is 65 x 64 but the button is 60 high, so the last four picture rows are cut off
    // and only 60 are compared.
    FX_CHECKED(VerifyPicture(render, Pictures::kPrint, Rgb(kBack), QRect(0, 0, 65, 60)));
    // Beside the picture the window shows through.
    QCOMPARE(render.pixel(70, 30), kWindowColour);
}

void BmpButtonTest::toolbarButton_hoverShowsHotPictureAndRaisedEdge()
{
    CBmpButton& button = m_print->m_button;
    QTest::mouseMove(&button, QPoint(30, 30));
    QTRY_COMPARE(button.m_bHot, 1);
    QImage render = Render(&button);
    // The area leaves out the two-pixel edge: columns 2 to 64 and rows 2 to 57 of a button with
    // rows 0 to 59. On the right the picture ends at column 64, well before the edge at 72.
    FX_CHECKED(VerifyPicture(render, Pictures::kPrintHot, Rgb(kBack), QRect(2, 2, 63, 56)));
    FX_CHECKED(VerifyRaisedEdge(render, button.palette()));

    // The point lies outside the button, which covers x 10 to 83 and y 10 to 69 of the window.
    QTest::mouseMove(m_window, QPoint(300, 150));
    QTRY_COMPARE(button.m_bHot, 0);
    render = Render(&button);
    FX_CHECKED(VerifyPicture(render, Pictures::kPrint, Rgb(kBack), QRect(0, 0, 65, 60)));
}

void BmpButtonTest::toolbarButton_latchedShowsRaisedEdge()
{
    CBmpButton& button = m_print->m_button;
    // The flag is a plain member, so update() has to ask for the repaint. The pointer is not moved
    // here, and the normal picture is expected inside the edge, not the hot one.
    button.m_bLatched = true;
    button.update();
    const QImage render = Render(&button);
    FX_CHECKED(VerifyRaisedEdge(render, button.palette()));
    FX_CHECKED(VerifyPicture(render, Pictures::kPrint, Rgb(kBack), QRect(2, 2, 63, 56)));
}

void BmpButtonTest::toolbarButton_disabledIsDimmedOnDarkerBackground()
{
    m_print->m_button.setEnabled(false);
    const QImage render = Render(&m_print->m_button);
    const QImage bitmap = Pictures::LoadBitmap(Pictures::kPrint);
    const QRgb dark = Rgb(DarkenColour(kBack, 40));
    QCOMPARE(dark, qRgb(50, 123, 171));
    // The picture is transparent at this pixel, so the darkened background shows undimmed.
    QCOMPARE(render.pixel(1, 1), dark);
    // Drawn pixels at half intensity over that background.
    for (const QPoint& at : {QPoint(32, 30), QPoint(20, 50), QPoint(30, 8)}) {
        const QRgb picture = bitmap.pixel(at);
        // A transparent pixel would show the background alone and prove nothing about the dimming,
        // so each sample must be a drawn one.
        QVERIFY(picture != Pictures::kMagenta);
        const QRgb shown = render.pixel(at);
        // One step of tolerance allows for rounding in the blend: a picture red of 200 over the
        // background's 50 gives 125, and 124 to 126 pass.
        QVERIFY2(qAbs(qRed(shown) - (qRed(picture) + qRed(dark)) / 2) <= 1, qPrintable(QString::number(shown, 16)));
        QVERIFY(qAbs(qGreen(shown) - (qGreen(picture) + qGreen(dark)) / 2) <= 1);
        QVERIFY(qAbs(qBlue(shown) - (qBlue(picture) + qBlue(dark)) / 2) <= 1);
    }
}

void BmpButtonTest::toolbarButton_clickLeavesItCold()
{
    CBmpButton& button = m_print->m_button;
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseMove(&button, QPoint(30, 30));
    QTRY_COMPARE(button.m_bHot, 1);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(30, 30));
    QCOMPARE(clicked.count(), 1);
    // Compared without waiting: the button must already be cold when the click returns, although
    // the pointer is still over it. The full picture area then matches again, so no edge is left
    // either.
    QCOMPARE(button.m_bHot, 0);
    FX_CHECKED(VerifyPicture(Render(&button), Pictures::kPrint, Rgb(kBack), QRect(0, 0, 65, 60)));
}

void BmpButtonTest::logoButton_samePictureTwiceHoversWithEdgeOnly()
{
    // A local child of the window: it is destroyed when the test returns, before cleanup() deletes
    // the window, and takes itself out of the window's children.
    CBmpButton logo(m_window);
    logo.LoadImages(Pictures::kProductLogo, Pictures::kProductLogo);
    logo.m_bFramed = 0;
    logo.m_bShowFocus = 0;
    logo.setGeometry(100, 80, 254, 49);
    logo.show();
    // Silver is both mask and background: the window shows through the picture.
    QImage render = Render(&logo);
    FX_CHECKED(VerifyPicture(render, Pictures::kProductLogo, kWindowColour, QRect(0, 0, 254, 49)));

    QTest::mouseMove(&logo, QPoint(100, 20));
    QTRY_COMPARE(logo.m_bHot, 1);
    render = Render(&logo);
    FX_CHECKED(VerifyRaisedEdge(render, logo.palette()));
    // Two pixels are taken off each side of 254 x 49, which leaves 250 x 45. The picture fills the
    // whole button, so the edge covers its border.
    FX_CHECKED(VerifyPicture(render, Pictures::kProductLogo, kWindowColour, QRect(2, 2, 250, 45)));

    QTest::mouseMove(m_window, QPoint(380, 190));
    QTRY_COMPARE(logo.m_bHot, 0);
    FX_CHECKED(VerifyPicture(Render(&logo), Pictures::kProductLogo, kWindowColour, QRect(0, 0, 254, 49)));
}

void BmpButtonTest::buttonWithoutPictures_paintsNothing()
{
    CBmpButton empty(m_window);
    empty.setGeometry(100, 80, 60, 40);
    empty.show();
    // Focus is given on purpose, and the focus flag is left at its default, so a focus mark drawn
    // without a picture would be caught as well.
    empty.setFocus();
    const QImage render = Render(&empty);
    for (int y = 0; y < render.height(); ++y) {
        for (int x = 0; x < render.width(); ++x)
            QCOMPARE(render.pixel(x, y), kWindowColour);
    }
}

void BmpButtonTest::framedButton_sinksWhilePressed()
{
    CBmpButton framed(m_window);
    framed.LoadImages(Pictures::kClosedBook, Pictures::kClosedBook);
    framed.setGeometry(100, 80, 30, 30);
    framed.show();
    const QPalette palette = framed.palette();
    // The 20 x 20 picture covers the edge's top-left; below it the edge shows.
    QCOMPARE(Render(&framed).pixel(0, 25), palette.color(QPalette::Midlight).rgb());
    QTest::mousePress(&framed, Qt::LeftButton, {}, QPoint(15, 15));
    const QImage pressed = Render(&framed);
    // Pressing swaps the lit and the shaded sides: the left edge goes from Midlight to Dark
    // outside and shows Shadow inside, while the right edge turns Light.
    QCOMPARE(pressed.pixel(0, 25), palette.color(QPalette::Dark).rgb());
    QCOMPARE(pressed.pixel(1, 25), palette.color(QPalette::Shadow).rgb());
    QCOMPARE(pressed.pixel(29, 25), palette.color(QPalette::Light).rgb());
    // Ends the press before the local button is destroyed.
    QTest::mouseRelease(&framed, Qt::LeftButton, {}, QPoint(15, 15));
}

QTEST_MAIN(BmpButtonTest)
#include "BmpButtonTest.moc"
