#pragma once
// Stands in for the desktop's browser, mail program and file opener: registered with
// QDesktopServices for a scheme, it records every address the program hands the desktop.

#include <QList>
#include <QObject>
#include <QUrl>

class DesktopHandler : public QObject {
    Q_OBJECT
public:
    QList<QUrl> m_opened;
public Q_SLOTS:
    void Open(const QUrl& url) { m_opened.append(url); }
};
