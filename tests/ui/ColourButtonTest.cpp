/*
 * Checks a self-painted colour button pixel by pixel, and then its mouse and keyboard handling.
 * Each test gets a fresh window with the button and a second, plain button that takes the focus
 * away from it. Input is simulated, the window is grabbed, and pixels at fixed places are compared
 * with literal colours or shades worked out from the face and the palette. The caption is judged
 * by the box around its coloured pixels, so no test depends on the shape of single letters.
 */
#include "controls/ColourButton.h"
#include "controls/core/ColourFunctions.h"
#include "controls/GdiDraw.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// Converts from the GDI byte order and sets full alpha, as pixel() returns it for the RGB32 images
// compared here.
QRgb Rgb(COLORREF colour)
{
    return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The box around every pixel of `colour` inside `area`.
QRect BoxOf(const QImage& image, QRgb colour, const QRect& area)
{
    // A default QRect is null, and uniting it with another gives that other, so the first match
    // starts the box. Matches at (3, 2) and (7, 5) give a box 5 wide and 4 high; no match leaves
    // it empty. Only exact colours count, so blended pixels at letter edges are left out.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == colour)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

class ColourButtonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void face_paintsOutlineCornersAndShading();
    void whiteFace_keepsWhiteHighlight();
    void focus_drawsBlueRectangle();
    void hover_drawsOrangeFrameUntilLeave();
    void disabled_drawsGreyCaption();
    void press_movesCaptionOnePixel();
    void mouse_clicksOnlyOnReleaseInsideAfterPress_data();
    void mouse_clicksOnlyOnReleaseInsideAfterPress();
    void spaceBar_pressesAndClicks();

private:
    // Grabs the window rather than the button, so the corners that the button does not paint show
    // the window colour.
    QImage Render() const
    {
        return m_window->grab(m_button->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Leaves out the outline, highlight, focus and hover lines that lie within four pixels of the
    // border. For the 100 x 30 button this is x 4 to 95 and y 4 to 25.
    QRect CaptionArea() const { return m_button->rect().adjusted(4, 4, -4, -4); }

    QWidget* m_window = nullptr;
    CColourButton* m_button = nullptr;
    static constexpr COLORREF kFace = RGB(53, 129, 185);
    static constexpr QRgb kWindowColour = 0xFF0A141E;
};

void ColourButtonTest::init()
{
    m_window = new QWidget;
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kWindowColour));
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);
    m_window->setFont(QFont(QStringLiteral("Arial"), 12));
    m_window->resize(300, 120);
    m_button = new CColourButton(QStringLiteral("Open Book"), m_window);
    m_button->setGeometry(20, 20, 100, 30);
    m_button->m_bBold = true;
    m_button->m_crText = RGB(255, 255, 255);
    m_button->m_crFace = kFace;
    // Something else holds the focus, so the button shows no focus mark.
    auto* other = new QPushButton(QStringLiteral("Other"), m_window);
    other->setGeometry(150, 20, 80, 30);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Done once the window is exposed; tests that need the focus on the colour button move it
    // there themselves.
    other->setFocus();
}

void ColourButtonTest::cleanup()
{
    // Both buttons are children of the window and go with it.
    delete m_window;
}

void ColourButtonTest::face_paintsOutlineCornersAndShading()
{
    const QImage image = Render();
    // R and B are width and height, one past the last pixel: 100 and 30 here, with the last column
    // at 99 and the last row at 29.
    const int R = image.width(), B = image.height(), mid = B / 2;
    // Taken from the application's palette, not the window's, whose colour init() has replaced.
    // The outermost ring is shaded from this colour.
    const COLORREF menu = GdiDraw::ToColorRef(QApplication::palette().color(QPalette::Window));
    // The four outermost corner pixels are left to the window.
    for (const QPoint& at : {QPoint(0, 0), QPoint(R - 1, 0), QPoint(0, B - 1), QPoint(R - 1, B - 1)})
        QCOMPARE(image.pixel(at), kWindowColour);
    QCOMPARE(image.pixel(4, mid), Rgb(kFace));
    QCOMPARE(image.pixel(1, mid), qRgb(0, 60, 116));
    QCOMPARE(image.pixel(R - 2, mid), qRgb(0, 60, 116));
    QCOMPARE(image.pixel(0, mid), Rgb(DarkenColour(menu, 20)));
    // mid serves as an x here; 15 is far enough from the corner to meet the plain top line.
    QCOMPARE(image.pixel(mid, 0), Rgb(DarkenColour(menu, 20)));
    QCOMPARE(image.pixel(R - 1, mid), Rgb(LightenColour(menu, 0)));
    QCOMPARE(image.pixel(mid, B - 1), Rgb(LightenColour(menu, 0)));
    // Corners: the same eight pixels in every corner, mirrored.
    for (const QPoint& at : {QPoint(2, 1), QPoint(R - 3, 1), QPoint(2, B - 2), QPoint(R - 3, B - 2)})
        QCOMPARE(image.pixel(at), qRgb(122, 149, 168));
    QCOMPARE(image.pixel(1, 1), Rgb(LightenColour(menu, 0)));
    QCOMPARE(image.pixel(2, 2), qRgb(85, 125, 162));
    QCOMPARE(image.pixel(1, 3), qRgb(37, 87, 131));
    QCOMPARE(image.pixel(2, 3), Rgb(LightenColour(kFace, 20)));
    // First highlight line and the last shadow lines, with their ends.
    QCOMPARE(image.pixel(3, 2), qRgb(62, 141, 200));
    QCOMPARE(image.pixel(R - 5, 2), qRgb(62, 141, 200));
    // The highlight line runs from x = 3 to R - 5 = 95; the next pixel already belongs to the
    // corner shading.
    QCOMPARE(image.pixel(R - 4, 2), Rgb(LightenColour(kFace, 20)));
    QCOMPARE(image.pixel(3, B - 3), qRgb(45, 110, 159));
    QCOMPARE(image.pixel(R - 4, B - 3), qRgb(45, 110, 159));
    QCOMPARE(image.pixel(R - 3, 5), qRgb(45, 110, 159));
    // The shadow column at the right starts at y = 5, so the pixel above it still has the face
    // colour.
    QCOMPARE(image.pixel(R - 3, 4), Rgb(kFace));
    QCOMPARE(image.pixel(R - 6, mid), Rgb(DarkenColour(kFace, 4)));
    // A white, bold caption in the middle.
    QVERIFY(m_button->font().bold());
    const QRect caption = BoxOf(image, qRgb(255, 255, 255), CaptionArea());
    QVERIFY(!caption.isEmpty());
    // Two pixels of slack, since the letters do not fill their box evenly on both sides.
    QVERIFY(qAbs(caption.center().x() - R / 2) <= 2);
}

void ColourButtonTest::whiteFace_keepsWhiteHighlight()
{
    // A white face has no room for lightening: its channels must stay at 255 and not wrap round to
    // a dark colour.
    m_button->m_crFace = RGB(255, 255, 255);
    const QImage image = Render();
    QCOMPARE(image.pixel(3, 2), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(3, 4), qRgb(255, 255, 255));
}

void ColourButtonTest::focus_drawsBlueRectangle()
{
    const int mid = m_button->height() / 2;
    // The same pixel is read before and after, so the blue found later comes from the focus.
    QCOMPARE(Render().pixel(3, mid), Rgb(kFace));
    // A widget has the keyboard focus only in the active window, so the window is activated and
    // waited for first.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_button->setFocus();
    QTRY_VERIFY(m_button->hasFocus());
    const QImage image = Render();
    const int R = image.width(), B = image.height();
    // One point on each side of a rectangle three pixels in from the border: columns 3 and 96,
    // rows 3 and 26.
    for (const QPoint& at : {QPoint(3, mid), QPoint(R - 4, mid), QPoint(10, 3), QPoint(10, B - 4)})
        QCOMPARE(image.pixel(at), qRgb(105, 130, 230));
}

void ColourButtonTest::hover_drawsOrangeFrameUntilLeave()
{
    // Starts outside the button, so that the next move enters it.
    QTest::mouseMove(m_window, QPoint(5, 5));
    QTest::mouseMove(m_button, QPoint(50, 15));
    QTRY_COMPARE(m_button->m_bHover, 1);
    QImage image = Render();
    const int R = image.width(), B = image.height();
    QCOMPARE(image.pixel(3, 3), qRgb(253, 240, 207));
    QCOMPARE(image.pixel(R - 3, 10), qRgb(252, 202, 105));
    QCOMPARE(image.pixel(10, B - 3), qRgb(229, 151, 0));
    QCOMPARE(image.pixel(3, 10), qRgb(252, 210, 122));
    QCOMPARE(image.pixel(10, 2), qRgb(253, 216, 137));
    QCOMPARE(image.pixel(10, B - 4), qRgb(248, 179, 48));
    // Same colour as at x = 3, so the frame is two pixels wide on the left.
    QCOMPARE(image.pixel(2, 10), qRgb(252, 210, 122));

    QTest::mouseMove(m_window, QPoint(200, 100));
    QTRY_COMPARE(m_button->m_bHover, 0);
    image = Render();
    // The shadow line is back where the frame covered it, and the column beside it shows the face
    // again.
    QCOMPARE(image.pixel(10, B - 3), qRgb(45, 110, 159));
    QCOMPARE(image.pixel(3, 10), Rgb(kFace));
}

void ColourButtonTest::disabled_drawsGreyCaption()
{
    m_button->setEnabled(false);
    const QImage image = Render();
    QVERIFY(!BoxOf(image, qRgb(128, 128, 128), CaptionArea()).isEmpty());
    // The grey replaces the white altogether; the face colour checked below does not change.
    QVERIFY(BoxOf(image, qRgb(255, 255, 255), CaptionArea()).isEmpty());
    QCOMPARE(image.pixel(4, m_button->height() / 2), Rgb(kFace));
}

void ColourButtonTest::press_movesCaptionOnePixel()
{
    // Measured before the press as the reference. The box must fit the caption area with a pixel
    // to spare at the right and bottom, or the shifted one would be cut.
    const QRect normal = BoxOf(Render(), qRgb(255, 255, 255), CaptionArea());
    QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(50, 15));
    QCOMPARE(m_button->m_nPressed, 1);
    QCOMPARE(BoxOf(Render(), qRgb(255, 255, 255), CaptionArea()), normal.translated(1, 1));
    // x = 150 is outside the 100 pixel wide button. The press is suspended, not ended: the caption
    // goes back, and returning with the mouse still held presses again.
    QTest::mouseMove(m_button, QPoint(150, 15));
    QCOMPARE(m_button->m_nPressed, 0);
    QCOMPARE(BoxOf(Render(), qRgb(255, 255, 255), CaptionArea()), normal);
    QTest::mouseMove(m_button, QPoint(50, 15));
    QCOMPARE(m_button->m_nPressed, 1);
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, QPoint(50, 15));
    QCOMPARE(m_button->m_nPressed, 0);
    QCOMPARE(BoxOf(Render(), qRgb(255, 255, 255), CaptionArea()), normal);
}

void ColourButtonTest::mouse_clicksOnlyOnReleaseInsideAfterPress_data()
{
    QTest::addColumn<bool>("press");
    QTest::addColumn<QList<QPoint>>("moves"); // in the button's coordinates
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<int>("clicks");
    QTest::newRow("press and release inside") << true << QList<QPoint>{} << QPoint(50, 15) << 1;
    QTest::newRow("move out, release outside") << true << QList<QPoint>{{150, 15}} << QPoint(150, 15) << 0;
    QTest::newRow("move out and back in") << true << QList<QPoint>{{150, 15}, {60, 10}} << QPoint(60, 10) << 1;
    QTest::newRow("release without press") << false << QList<QPoint>{} << QPoint(50, 15) << 0;
}

void ColourButtonTest::mouse_clicksOnlyOnReleaseInsideAfterPress()
{
    QFETCH(bool, press);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QPoint, release);
    QFETCH(int, clicks);
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    if (press)
        QTest::mousePress(m_button, Qt::LeftButton, {}, QPoint(50, 15));
    for (const QPoint& at : moves)
        QTest::mouseMove(m_button, at);
    // Sent in each case, also without a press before it.
    QTest::mouseRelease(m_button, Qt::LeftButton, {}, release);
    // The command arrives after the release has been handled, not during it.
    QCOMPARE(clicked.count(), 0);
    // The mouse is let go within the release itself, even where no click follows.
    QCOMPARE(m_button->m_bCaptured, 0);
    // Delivers the waiting click. It is needed for the rows that expect none too, or a wrong click
    // would go unseen.
    QCoreApplication::processEvents();
    QCOMPARE(clicked.count(), clicks);
}

void ColourButtonTest::spaceBar_pressesAndClicks()
{
    QSignalSpy clicked(m_button, &QAbstractButton::clicked);
    m_button->setFocus();
    QTest::keyPress(m_button, Qt::Key_Space);
    // The key takes the same captured and pressed states as the mouse does.
    QCOMPARE(m_button->m_bCaptured, 1);
    QCOMPARE(m_button->m_nPressed, 1);
    QTest::keyRelease(m_button, Qt::Key_Space);
    QCOMPARE(m_button->m_nPressed, 0);
    // The click from the keyboard is counted after the event loop has run, as with the mouse.
    QCoreApplication::processEvents();
    QCOMPARE(clicked.count(), 1);
}

QTEST_MAIN(ColourButtonTest)
#include "ColourButtonTest.moc"
