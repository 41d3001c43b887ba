// Renders the owner-drawn buttons in their states and the program's pictures into one PNG,
// for a look at 100 %: LookSheet docs/look.png
#include "controls/BmpButton.h"
#include "controls/ColourButton.h"
#include "controls/DialogUnits.h"
#include "controls/TBButton.h"
#include "resources/Pictures.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The windows' vertical gradient, light blue at the bottom.
class CGradientHost : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The gradient runs over the current height, so its two end colours always meet the top and
    // bottom edges whatever the size of the widget.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(23, 106, 170));
        gradient.setColorAt(1, QColor(173, 220, 247));
        painter.fillRect(rect(), gradient);
    }
};

// Here y is the text's baseline, not its top, so the letters stand above it: a label at 22 clears
// the buttons that start at 30. The painter keeps the white pen afterwards.
void Label(QPainter& painter, int x, int y, const QString& text)
{
    painter.setPen(Qt::white);
    painter.drawText(QPoint(x, y), text);
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first.
    // It replaces any value from the environment, and the program runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication is built, because that takes the options it knows, such as
    // -style, out of argc and argv. What remains must be the program name and one path.
    if (argc != 2) {
        std::fprintf(stderr, "usage: LookSheet OUTPUT.png\n");
        return 2;
    }

    const QFont dialogFont = CDialogUnits::DialogFont(QStringLiteral("Arial"), 12);
    const CDialogUnits units(dialogFont);
    CGradientHost host;
    host.setFont(dialogFont);
    // This is also the size of the finished sheet, so every fixed coordinate below has to fit
    // within 980 by 470.
    host.resize(980, 470);

    // Colour buttons at the library template's size, one per state.
    const QSize buttonSize = units.MapSize(55, 17);
    struct State {
        QString name;
        bool hover, pressed, focus, enabled;
    };
    // The order matters: entries 3 and 4 are the ones given the keyboard focus by index further
    // down, and the labels are matched to the buttons by index too.
    const State states[] = {
        {QStringLiteral("normal"), false, false, false, true},
        {QStringLiteral("hover"), true, false, false, true},
        {QStringLiteral("pressed"), true, true, false, true},
        {QStringLiteral("focus"), false, false, true, true},
        {QStringLiteral("focus + hover"), true, false, true, true},
        {QStringLiteral("disabled"), false, false, false, false},
    };
    // These pointers don't own the buttons; the host deletes them as its children.
    std::vector<CColourButton*> colourButtons;
    for (int i = 0; i < 6; ++i) {
        auto* button = new CColourButton(QStringLiteral("Open Book"), &host);
        button->m_bBold = true;
        button->m_crText = RGB(255, 255, 255);
        button->m_crFace = RGB(53, 129, 185);
        button->setGeometry(QRect(QPoint(10 + i * (buttonSize.width() + 35), 30), buttonSize));
        // Hover and pressed are written straight into the fields, as no mouse takes part here.
        button->m_bHover = states[i].hover;
        button->m_nPressed = states[i].pressed;
        button->setEnabled(states[i].enabled);
        colourButtons.push_back(button);
    }

    // The reader's toolbar: a row at rest, with the auto-scroll button latched and "Larger"
    // disabled, and a row with every button hot.
    const unsigned pictures[][2] = {{139, 143}, {144, 147}, {141, 142}, {151, 148}, {149, 150}, {153, 155}, {163, 162}, {160, 159}, {156, 152}};
    const QSize toolbarSize = CDialogUnits(CDialogUnits::DialogFont(QStringLiteral("Arial"), 10)).MapSize(37, 32);
    // Declared after the host, so it is destroyed first: each m_button then leaves the host's list
    // of children before the host deletes those that remain.
    std::vector<std::unique_ptr<CTBButton>> toolbar;
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 9; ++i) {
            auto button = std::make_unique<CTBButton>(0, pictures[i][0], pictures[i][1], RGB(99, 164, 209), QString());
            button->m_button.setParent(&host);
            // The rows start at y = 120 and y = 205, which leaves room for the second row's label
            // at 199.
            button->m_button.setGeometry(QRect(QPoint(10 + i * (toolbarSize.width() + 4), 120 + row * 85), toolbarSize));
            button->m_button.m_bHot = row == 1;
            // Index 5 is the pair 153/155 and index 3 the pair 151/148; reordering the picture
            // table would move both special states to other buttons.
            if (row == 0 && i == 5)
                button->m_button.m_bLatched = true;
            if (row == 0 && i == 3)
                button->m_button.setEnabled(false);
            toolbar.push_back(std::move(button));
        }
    }

    // The logos as the library shows them: pictures with silver transparent, same id twice.
    auto* productLogo = new CBmpButton(&host);
    productLogo->LoadImages(Pictures::kProductLogo, Pictures::kProductLogo);
    productLogo->setGeometry(QRect(QPoint(10, 300), units.MapSize(113, 23)));
    auto* makerLogo = new CBmpButton(&host);
    makerLogo->LoadImages(Pictures::kMakerLogo, Pictures::kMakerLogo);
    makerLogo->setGeometry(QRect(QPoint(10, 380), units.MapSize(124, 23)));
    for (CBmpButton* logo : {productLogo, makerLogo}) {
        logo->m_bFramed = 0;
        logo->m_bShowFocus = 0;
    }
    makerLogo->m_bHot = 1;

    host.show();
    // Keyboard focus takes effect only in an active window, so activation is awaited before
    // setFocus. The wait is bounded at 100 rounds of at most 10 ms, about a second, after which
    // the sheet is made anyway.
    host.activateWindow();
    for (int i = 0; i < 100 && !host.isActiveWindow(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    colourButtons[3]->setFocus();
    QImage sheet = host.grab().toImage();
    // The focus belongs to one button at a time: grab the second focused one on its own.
    colourButtons[4]->setFocus();
    // Only this rectangle is replaced, at the same position, so button 3 keeps the focused look it
    // had in the first grab.
    const QRect fourth = colourButtons[4]->geometry();
    QPainter painter(&sheet);
    painter.drawImage(fourth.topLeft(), host.grab(fourth).toImage());

    painter.setFont(QFont(QStringLiteral("Liberation Sans"), 9));
    for (int i = 0; i < 6; ++i)
        Label(painter, colourButtons[i]->x(), 22, states[i].name);
    Label(painter, 10, 114, QStringLiteral("toolbar at rest (auto-scroll latched, Larger disabled)"));
    Label(painter, 10, 199, QStringLiteral("toolbar hot"));
    Label(painter, 10, 294, QStringLiteral("product logo (132)"));
    Label(painter, 10, 374, QStringLiteral("maker's logo (130), hot"));

    // About logo on the About box's white, the two book pictures on the list's blue, the icon.
    painter.fillRect(QRect(660, 290, 90, 126), Qt::white);
    painter.drawImage(671, 300, Pictures::LoadBitmap(Pictures::kAboutLogo));
    painter.fillRect(QRect(770, 290, 70, 40), QColor(175, 222, 248));
    painter.drawPixmap(780, 300, Pictures::LoadMaskedBitmap(Pictures::kClosedBook, Pictures::kWhite));
    painter.drawPixmap(810, 300, Pictures::LoadMaskedBitmap(Pictures::kOpenBook, Pictures::kWhite));
    const QIcon icon = Pictures::ProgramIcon();
    int x = 770;
    // Each icon starts 6 pixels after the one before: x runs 770, 792, 822, 860, 914, and the last
    // ends at 978, just inside the sheet's 980.
    for (int size : {16, 24, 32, 48, 64}) {
        painter.drawPixmap(x, 350, icon.pixmap(size, size));
        x += size + 6;
    }
    Label(painter, 660, 284, QStringLiteral("About logo (134)"));
    Label(painter, 770, 284, QStringLiteral("books (137, 138)"));
    Label(painter, 770, 344, QStringLiteral("program icon (128)"));
    painter.end();

    // The file format follows from the path's suffix, so an unknown suffix fails here just as an
    // unwritable path does.
    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
