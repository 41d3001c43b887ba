/*
 * Animates a hollow frame from one screen rectangle to another. Run creates the window, shows it
 * and starts the animation, whose values become the window's geometry; a change of size recuts the
 * mask, and painting fills what the mask leaves. At the end the window closes and thereby deletes
 * itself, so the pointer from Run is good only until then.
 */
#include "tray/OutlineAnimation.h"

#include <QApplication>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QVariantAnimation>

namespace {

constexpr int kOutlineWidth = 3;
constexpr int kDefaultDurationMs = 200;

} // namespace

COutlineAnimation* COutlineAnimation::Run(const QRect& from, const QRect& to, const QWidget* context)
{
    // A style with animations turned off reports 0; an outline asked for all the same then takes
    // the default 200 ms.
    const int duration = QApplication::style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, context);
    auto* outline = new COutlineAnimation(from, to, duration > 0 ? duration : kDefaultDurationMs);
    outline->show();
    outline->m_pAnimation->start();
    return outline;
}

COutlineAnimation::COutlineAnimation(const QRect& from, const QRect& to, int durationMs)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_pAnimation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(from);
    m_pAnimation->setStartValue(from);
    m_pAnimation->setEndValue(to);
    m_pAnimation->setDuration(durationMs);
    m_pAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_pAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setGeometry(value.toRect()); });
    connect(m_pAnimation, &QVariantAnimation::finished, this, &QWidget::close);
}

void COutlineAnimation::resizeEvent(QResizeEvent* event)
{
    // Only the rim is part of the window, so whatever lies under it stays visible
    // without a compositing window manager.
    const QRect all = rect();
    // A 100 by 60 window gets a 94 by 54 hole. At 6 pixels or less in either direction the inner
    // rectangle is empty and the window is solid.
    setMask(QRegion(all).subtracted(QRegion(all.adjusted(kOutlineWidth, kOutlineWidth, -kOutlineWidth, -kOutlineWidth))));
    QWidget::resizeEvent(event);
}

void COutlineAnimation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Highlight));
}
