/*
 * Fills a temporary Books folder with fixture files and drives a book view through the real web
 * engine. Copy writes a fixture into the folder, LoadBook navigates to it, and RunJs and
 * ClickElement then work on the page that is loaded. The engine answers through signals and
 * callbacks, so LoadBook and RunJs wait for these and hand back a plain result.
 */
#include "ExplorerFixture.h"

#include "reader/Explorer1.h"
#include "tests/support/Polling.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

BooksFolder::BooksFolder()
{
    QDir(m_dir.path()).mkdir(QStringLiteral("Books"));
}

QString BooksFolder::Books() const
{
    return m_dir.filePath(QStringLiteral("Books"));
}

QString BooksFolder::Outside(const QString& name) const
{
    return m_dir.filePath(name);
}

QString BooksFolder::Book(const QString& name) const
{
    return Books() + QLatin1Char('/') + name;
}

void BooksFolder::Copy(const QString& fixture, const QHash<QString, QString>& values) const
{
    QFile source(QStringLiteral(FOLIONEX_READER_FIXTURES "/") + fixture);
    QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
    QByteArray content = source.readAll();
    // The keys are replaced one after another in the whole file: with PORT set to 8080, every
    // @PORT@ becomes 8080.
    for (auto it = values.begin(); it != values.end(); ++it)
        content.replace((QLatin1Char('@') + it.key() + QLatin1Char('@')).toUtf8(), it.value().toUtf8());
    QFile target(Book(fixture));
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write(content);
}

bool LoadBook(CExplorer1& explorer, const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    QSignalSpy completed(&explorer, &CExplorer1::DocumentComplete);
    explorer.Navigate(path);
    // A completion alone does not say which document it was for, so the view's address must match
    // too.
    return WaitFor([&] { return !completed.isEmpty() && explorer.View()->url() == url; });
}

QVariant RunJs(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    WaitFor([&] { return done; });
    return result;
}

void ClickElement(CExplorer1& explorer, const QString& id)
{
    const QVariantList box = RunJs(explorer.View()->page(),
                                   QStringLiteral("(function () { var r = document.getElementById('%1').getBoundingClientRect();"
                                                  " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                                       .arg(id))
                                 .toList();
    QCOMPARE(box.size(), 2);
    const double zoom = explorer.View()->zoomFactor();
    // The script answers in CSS pixels, the mouse event needs widget pixels: (100, 40) at zoom
    // 1.45 becomes (145, 58).
    const QPoint point(qRound(box[0].toDouble() * zoom), qRound(box[1].toDouble() * zoom));
    // The engine takes its input in this child widget, not in the view itself.
    QWidget* input = explorer.View()->focusProxy();
    QVERIFY(input);
    QTest::mouseClick(input, Qt::LeftButton, {}, point);
}
