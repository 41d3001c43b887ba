#pragma once
// The outline that flies between a window and the tray icon when the window is hidden
// into the tray or comes back: a hollow rectangle on top of everything, which takes no
// input and removes itself when it arrives.

#include <QRect>
#include <QWidget>

class QVariantAnimation;

class COutlineAnimation : public QWidget {
    Q_OBJECT
public:
    // Starts an outline from `from` to `to` (screen rectangles) and returns at once; it
    // lasts as long as the style of `context` says animations last.
    static COutlineAnimation* Run(const QRect& from, const QRect& to, const QWidget* context);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    COutlineAnimation(const QRect& from, const QRect& to, int durationMs);

    QVariantAnimation* m_pAnimation;
};
