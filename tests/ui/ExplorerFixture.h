#pragma once
// Shared by the book view's tests: a temporary Books folder filled from tests/fixtures/reader,
// and waits on the real engine.

#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class CExplorer1;
class QWebEnginePage;

class BooksFolder {
public:
    BooksFolder();

    QString Books() const; // the Books folder
    QString Outside(const QString& name) const; // a path beside the Books folder, outside it
    QString Book(const QString& name) const; // a path inside the Books folder

    // Copies a fixture into the Books folder, replacing each @KEY@ by its value.
    void Copy(const QString& fixture, const QHash<QString, QString>& values = {}) const;

private:
    QTemporaryDir m_dir;
};

// Navigates and waits until the view reports the document complete; false on a time-out.
bool LoadBook(CExplorer1& explorer, const QString& path);
// Runs a script in the page's own world and waits for its result.
QVariant RunJs(QWebEnginePage* page, const QString& script);
// Clicks the middle of the element with the given id, as the user would.
void ClickElement(CExplorer1& explorer, const QString& id);
