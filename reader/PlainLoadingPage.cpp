#include "reader/PlainLoadingPage.h"

#include <QFontInfo>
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
    const SchemeColours colours = ColoursOf(m_scheme);
    QPainter painter(this);
    painter.fillRect(rect(), GdiDraw::ToQColor(colours.page));
    // The title as the engine's loading page sets it: bold, 2.4 times the text.
    QFont title = font();
    title.setBold(true);
    title.setPixelSize(qRound(QFontInfo(font()).pixelSize() * 2.4));
    painter.setFont(title);
    painter.setPen(GdiDraw::ToQColor(colours.text));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Loading..."));
}
