#pragma once
#include <QWidget>

#include "controls/core/ColourScheme.h"

// The loading page of a book shown as pages (a PDF, a DjVu scan), drawn by the program as the
// Books folder's loading page shows in the colour scheme: such a book needs no web engine, and
// starting one for its loading page alone would keep the engine's processes for as long as the
// book shows.
class CPlainLoadingPage : public QWidget {
public:
    explicit CPlainLoadingPage(QWidget* parent = nullptr);

    void SetColourScheme(ColourScheme scheme);
    ColourScheme Scheme() const { return m_scheme; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColourScheme m_scheme = ColourScheme::Day;
};
