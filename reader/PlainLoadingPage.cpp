#include "reader/PlainLoadingPage.h"

#include <QFontInfo>
#include <QLinearGradient>
#include <QPainter>

#include "controls/GdiDraw.h"

CPlainLoadingPage::CPlainLoadingPage(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Loading..."));
}

void CPlainLoadingPage::SetColourScheme(ColourScheme scheme)
{
    m_scheme = scheme;
    update();
}

void CPlainLoadingPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // By day, the look of the Books folder's loading page (its own blue, white text); another
    // scheme sets its page and text colours over it, as it does over every page.
    QColor text = Qt::white;
    if (m_scheme == ColourScheme::Day) {
        QLinearGradient ground(0, 0, 0, height());
        ground.setColorAt(0, QColor(0x17, 0x6a, 0xaa));
        ground.setColorAt(1, QColor(0xad, 0xdc, 0xf7));
        painter.fillRect(rect(), ground);
    } else {
        const SchemeColours colours = ColoursOf(m_scheme);
        painter.fillRect(rect(), GdiDraw::ToQColor(colours.page));
        text = GdiDraw::ToQColor(colours.text);
    }
    // The title as the loading page sets it: bold, 2.4 times the text.
    QFont title = font();
    title.setBold(true);
    title.setPixelSize(qRound(QFontInfo(font()).pixelSize() * 2.4));
    painter.setFont(title);
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Loading..."));
}
