#pragma once

#include "controls/BmpButton.h"

#include <QString>

// One picture button of the reader's toolbar: its command id, the button and its tooltip.
// The button is unframed, magenta is transparent in its pictures, and it shows a raised
// edge with its hot picture. The owner gives the button its parent widget and must destroy
// this record before that parent.
class CTBButton {
public:
    CTBButton(unsigned id, unsigned normalImage, unsigned hotImage, COLORREF back, const QString& tip);
    CTBButton(const CTBButton&) = delete;
    CTBButton& operator=(const CTBButton&) = delete;

    QString GetTip() const { return m_strTip; }

    unsigned m_nID;
    CBmpButton m_button;
    QString m_strTip;
};
