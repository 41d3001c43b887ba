#pragma once

#include <QProxyStyle>

// The application's style for the library's filter box, but for the icon of its clear button
// where the icon theme has none: Qt's own picture for it, read as PNG alone. The style would
// read the same files in a way that first loads every image format plugin (Qt PDF's and Qt
// Network among them) to ask each whether it reads PNG, and they would stay in memory for the
// life of a program that rests in the tray.
class CFilterBoxStyle : public QProxyStyle {
public:
    // A style of the application's own kind, for `box` alone, which owns it.
    static void SetOn(QWidget* box);

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override;

private:
    explicit CFilterBoxStyle(QStyle* base);
};
