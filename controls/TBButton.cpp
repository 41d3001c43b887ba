#include "controls/TBButton.h"

CTBButton::CTBButton(unsigned id, unsigned normalImage, unsigned hotImage, COLORREF back, const QString& tip)
    : m_nID(id)
    , m_strTip(tip)
{
    m_button.m_crBack = back;
    m_button.m_crMask = RGB(255, 0, 255);
    m_button.m_bEdgeOnHover = true;
    if (normalImage != m_button.m_nImageNormal)
        m_button.LoadImages(normalImage, hotImage);
    m_button.m_bFramed = 0;
    m_button.m_bShowFocus = 0;
    // The picture says nothing to a screen reader: it reads the tooltip instead.
    m_button.setAccessibleName(tip);
}
