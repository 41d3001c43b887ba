/*
 * Checks the About box: its texts and colours, how its labels react to mouse, keyboard and
 * accessibility actions, which addresses they open, and how the box is opened and closed. Tests
 * send synthetic events to a CAboutDlg, or to the library window that opens one. Addresses end up
 * in a UrlCatcher instead of a browser or mail program, and the tests compare its whole list.
 * Registry values written by a test go into a configuration folder made in init and deleted in
 * cleanup, so they do not reach the next one.
 */
#include "about/AboutDlg.h"
#include "tests/support/ScopedConfigHome.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include "library/FolionexDlg.h"
#include "registry/Registry.h"

namespace {

// Takes the addresses the program hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Qt finds the slot by the name given here as text, so renaming Open without changing this
    // string still compiles but catches nothing.
    UrlCatcher()
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "Open");
    }
    // The handlers are set for the whole process, so they are taken back before the object they
    // point to is gone.
    ~UrlCatcher() override
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // In the order of opening, with repeats kept, so that comparing the list also shows how often
    // an address was opened.
    QList<QUrl> m_opened;
public Q_SLOTS:
    void Open(const QUrl& url) { m_opened << url; }
};

// The text colour of a label at rest; the product name has it too.
const QColor kRed(230, 23, 23);
// The text colour of a label under the mouse or with the focus.
const QColor kBlue(23, 23, 230);

} // namespace

// Qt Test runs the private slots as tests, apart from init and cleanup, which surround every test
// and every data row. A slot ending in _data supplies the rows for the test of the same name.
class AboutDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { m_config.reset(); }
    void layout_showsTheProductAndItsLinks();
    void hover_underlinesAndColoursOneLabelAtATime();
    void click_opensTheLabelsPageOnce_data();
    void click_opensTheLabelsPageOnce();
    void suggestions_startsAMailToTheSupportAddress();
    void exitEscapeAndCloseBox_closeIt_data();
    void exitEscapeAndCloseBox_closeIt();
    void link_isALinkOpenedByItsActionOrSpace_data();
    void link_isALinkOpenedByItsActionOrSpace();
    void tab_readsTheBoxTopToBottomFromExit();
    void productLogo_opensTheAboutBox();
    void aboutEntry_opensTheAboutBox();

private:
    // Sends the move straight to the box, with point in the box's coordinates. The real pointer
    // stays where it is, and sendEvent returns after the box has handled the move, so the result
    // can be checked at once.
    static void MoveTo(CAboutDlg& about, const QPoint& point)
    {
        QMouseEvent move(QEvent::MouseMove, point, about.mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&about, &move);
    }
    // Geometry is relative to the control's parent, so the point fits events sent to the box for
    // controls that lie directly in it.
    static QPoint CentreOf(CAboutDlg& about, int id) { return about.GetControl(id)->geometry().center(); }
    // The id must be that of a label, as the cast is not checked. A label that is underlined but
    // still red is neither plain nor hot, so a half-made change fails both checks.
    static bool IsPlain(CAboutDlg& about, int id)
    {
        const auto* label = static_cast<QLabel*>(about.GetControl(id));
        return !label->font().underline() && label->palette().color(QPalette::WindowText) == kRed;
    }
    static bool IsHot(CAboutDlg& about, int id)
    {
        const auto* label = static_cast<QLabel*>(about.GetControl(id));
        return label->font().underline() && label->palette().color(QPalette::WindowText) == kBlue;
    }

    // Optional, because a ScopedConfigHome can be neither copied nor assigned: each run builds a
    // new one in place and destroys it afterwards.
    std::optional<ScopedConfigHome> m_config;
};

void AboutDlgTest::init()
{
    // Must come before anything touches the registry, since this is what points XDG_CONFIG_HOME at
    // the new folder.
    m_config.emplace();
}

void AboutDlgTest::layout_showsTheProductAndItsLinks()
{
    // The box is never shown here: everything below has to be in place once the constructor is
    // done.
    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QStringLiteral("About Folionex"));
    const auto text = [&about](int id) { return static_cast<QLabel*>(about.GetControl(id))->text(); };
    QCOMPARE(text(CAboutDlg::IDC_PRODUCT_NAME), QStringLiteral("Folionex v1.46"));
    QCOMPARE(text(CAboutDlg::IDC_MORE_BOOKS), QStringLiteral("Click HERE to Download more FREE Books"));
    QCOMPARE(text(CAboutDlg::IDC_OTHER_PRODUCT), QStringLiteral("Why not try Dravelin - read your saved offline documents"));
    QCOMPARE(static_cast<QLabel*>(about.GetControl(CAboutDlg::IDC_PICTURE))->pixmap().size(), QSize(68, 106));
    QCOMPARE(about.palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(static_cast<QLabel*>(about.GetControl(CAboutDlg::IDC_PRODUCT_NAME))->palette().color(QPalette::WindowText), kRed);
    QVERIFY(static_cast<QPushButton*>(about.GetControl(CAboutDlg::IDC_EXIT))->isDefault());
    // The labels' font fills a 20-pixel character cell.
    QCOMPARE(QFontMetrics(about.GetControl(CAboutDlg::IDC_MORE_BOOKS)->font()).height(), 20);
}

void AboutDlgTest::hover_underlinesAndColoursOneLabelAtATime()
{
    CAboutDlg about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The starting state, without which the later plain checks could pass on labels that never
    // change.
    QVERIFY(IsPlain(about, CAboutDlg::IDC_MORE_BOOKS) && IsPlain(about, CAboutDlg::IDC_OTHER_PRODUCT));

    MoveTo(about, CentreOf(about, CAboutDlg::IDC_MORE_BOOKS));
    QVERIFY(IsHot(about, CAboutDlg::IDC_MORE_BOOKS));
    QVERIFY(IsPlain(about, CAboutDlg::IDC_OTHER_PRODUCT));

    // Straight from one label to the other.
    MoveTo(about, CentreOf(about, CAboutDlg::IDC_OTHER_PRODUCT));
    // No move over empty ground came between, so entering one label has to reset the other by
    // itself.
    QVERIFY(IsPlain(about, CAboutDlg::IDC_MORE_BOOKS));
    QVERIFY(IsHot(about, CAboutDlg::IDC_OTHER_PRODUCT));

    // Off both, then out of the box from a label.
    MoveTo(about, QPoint(5, 5));
    QVERIFY(IsPlain(about, CAboutDlg::IDC_MORE_BOOKS) && IsPlain(about, CAboutDlg::IDC_OTHER_PRODUCT));
    // Makes the label hot again, so that the last check depends on the leave event alone.
    MoveTo(about, CentreOf(about, CAboutDlg::IDC_MORE_BOOKS));
    // Sent by hand, as the real pointer never was over the box. Leaving brings no further mouse
    // move that could reset the label.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&about, &leave);
    QVERIFY(IsPlain(about, CAboutDlg::IDC_MORE_BOOKS));
}

void AboutDlgTest::click_opensTheLabelsPageOnce_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("opened"); // empty: nothing
    // The casts to int are needed because the values in a row must have exactly the type of their
    // column, and the ids are enumerators.
    QTest::newRow("more books") << int(CAboutDlg::IDC_MORE_BOOKS)
                                << QStringLiteral("https://books.example/Folionex/Folionex.html#BOOKS");
    QTest::newRow("other product") << int(CAboutDlg::IDC_OTHER_PRODUCT)
                                   << QStringLiteral("https://books.example/Dravelin/Dravelin.html");
    // The last two rows are controls that are no links: a click on them must open nothing.
    QTest::newRow("product name") << int(CAboutDlg::IDC_PRODUCT_NAME) << QString();
    QTest::newRow("picture") << int(CAboutDlg::IDC_PICTURE) << QString();
}

void AboutDlgTest::click_opensTheLabelsPageOnce()
{
    QFETCH(int, control);
    QFETCH(QString, opened);
    // Written before the box is made. The expected addresses are this value with the page's path
    // added, so its closing slash matters.
    QVERIFY(RegistryWriteString(CCurrentUserRegistryObject(), kProgramKey, "VendorSite", "https://books.example/"));
    UrlCatcher catcher;
    CAboutDlg about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // The click goes to the box at the label's centre, not to the label widget, the same way as
    // the moves in the hover test.
    QTest::mouseClick(&about, Qt::LeftButton, Qt::NoModifier, CentreOf(about, control));
    // A list of exactly one address shows that a single click does not open the page twice.
    QCOMPARE(catcher.m_opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    QVERIFY(about.isVisible());
}

void AboutDlgTest::suggestions_startsAMailToTheSupportAddress()
{
    // Outlives both boxes, so the final list holds the default address first and the stored one
    // second.
    UrlCatcher catcher;
    {
        CAboutDlg about;
        QTest::mouseClick(about.GetControl(CAboutDlg::IDC_SUGGESTIONS), Qt::LeftButton);
    }
    // Written between the two boxes: the second has to pick the value up within the same run of
    // the program.
    QVERIFY(RegistryWriteString(CCurrentUserRegistryObject(), kProgramKey, "SupportMail", "help@books.example"));
    {
        CAboutDlg about;
        QTest::mouseClick(about.GetControl(CAboutDlg::IDC_SUGGESTIONS), Qt::LeftButton);
    }
    QCOMPARE(catcher.m_opened, (QList<QUrl>{QUrl(QStringLiteral("mailto:support@quorvane.example")),
                                            QUrl(QStringLiteral("mailto:help@books.example"))}));
}

void AboutDlgTest::exitEscapeAndCloseBox_closeIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Exit") << QStringLiteral("exit");
    QTest::newRow("Enter") << QStringLiteral("enter");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("close box") << QStringLiteral("close");
}

void AboutDlgTest::exitEscapeAndCloseBox_closeIt()
{
    QFETCH(QString, how);
    UrlCatcher catcher;
    CAboutDlg about;
    // Queued beforehand because exec does not return until the box closes; the timer fires once
    // exec's event loop is running.
    QTimer::singleShot(0, &about, [&] {
        if (how == QLatin1String("exit"))
            QTest::mouseClick(about.GetControl(CAboutDlg::IDC_EXIT), Qt::LeftButton);
        else if (how == QLatin1String("enter")) {
            // With the focus on Suggestions, which must not take Enter for a click.
            about.GetControl(CAboutDlg::IDC_SUGGESTIONS)->setFocus();
            // The key goes to the button itself. The empty address list at the end shows that it
            // started no mail.
            QTest::keyClick(about.GetControl(CAboutDlg::IDC_SUGGESTIONS), Qt::Key_Return);
        } else if (how == QLatin1String("escape"))
            QTest::keyClick(&about, Qt::Key_Escape);
        else
            about.close();
    });
    QTimer::singleShot(5000, &about, &QDialog::reject); // in case it stayed open
    QElapsedTimer elapsed;
    elapsed.start();
    about.exec();
    // Tells a box closed by the tested way from one closed by the fallback: the fallback fires
    // after 5000 ms, so exec would then return too late for this limit.
    QVERIFY(elapsed.elapsed() < 4000);
    QCOMPARE(catcher.m_opened, QList<QUrl>());
}

void AboutDlgTest::link_isALinkOpenedByItsActionOrSpace_data()
{
    // The name is what a screen reader announces, here the same text that the label shows.
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("opened");
    QTest::newRow("more books") << int(CAboutDlg::IDC_MORE_BOOKS) << QStringLiteral("Click HERE to Download more FREE Books")
                                << QStringLiteral("https://books.example/Folionex/Folionex.html#BOOKS");
    QTest::newRow("other product") << int(CAboutDlg::IDC_OTHER_PRODUCT)
                                   << QStringLiteral("Why not try Dravelin - read your saved offline documents")
                                   << QStringLiteral("https://books.example/Dravelin/Dravelin.html");
}

void AboutDlgTest::link_isALinkOpenedByItsActionOrSpace()
{
    QFETCH(int, control);
    QFETCH(QString, name);
    QFETCH(QString, opened);
    QVERIFY(RegistryWriteString(CCurrentUserRegistryObject(), kProgramKey, "VendorSite", "https://books.example/"));
    UrlCatcher catcher;
    CAboutDlg about;
    about.show();
    // Waits for an active window, not just a visible one, because the focus and key steps below
    // need it.
    QVERIFY(QTest::qWaitForWindowActive(&about));

    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(about.GetControl(control));
    QVERIFY(link);
    QCOMPARE(link->role(), QAccessible::Link);
    QCOMPARE(link->text(QAccessible::Name), name);
    QVERIFY(link->actionInterface());
    // The first action is the one checked, so press has to stay at the head of the list.
    QCOMPARE(link->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    // Opens the page with neither mouse nor focus involved, the way assistive software would.
    link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(catcher.m_opened, QList<QUrl>{QUrl(opened)});

    about.GetControl(control)->setFocus();
    QVERIFY(IsHot(about, control)); // the focus shows
    // Sent to the box while the label has the focus, so the box must work out which link is meant.
    QTest::keyClick(&about, Qt::Key_Space);
    // The same address twice: once from the action, once from Space.
    QCOMPARE(catcher.m_opened, (QList<QUrl>{QUrl(opened), QUrl(opened)}));
    QVERIFY(about.isVisible());
}

void AboutDlgTest::tab_readsTheBoxTopToBottomFromExit()
{
    CAboutDlg about;
    about.show();
    QVERIFY(QTest::qWaitForWindowActive(&about));
    // The order below counts from here, so the focus has to start on Exit.
    QCOMPARE(QApplication::focusWidget(), about.GetControl(CAboutDlg::IDC_EXIT));
    const int order[] = {CAboutDlg::IDC_SUGGESTIONS, CAboutDlg::IDC_MORE_BOOKS, CAboutDlg::IDC_OTHER_PRODUCT,
                         CAboutDlg::IDC_EXIT};
    // Four steps for four controls: the last Tab must lead back to Exit, which shows that the
    // order is a closed ring.
    for (int id : order) {
        // Goes to whatever has the focus at that moment, as a real key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), about.GetControl(id));
    }
}

void AboutDlgTest::productLogo_opensTheAboutBox()
{
    QTemporaryDir books;
    // The window takes its books folder with a closing slash; this one is empty.
    CFolionexDlg library(books.path().toStdString() + "/");
    library.show();
    QVERIFY(QTest::qWaitForWindowExposed(&library));
    QString opened;
    // Queued before the click, as the box is modal and something has to close it while the click
    // is still being handled. If another window or none is modal by then, opened stays empty and
    // the comparison fails.
    QTimer::singleShot(0, &library, [&opened] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            opened = about->windowTitle();
            about->accept();
        }
    });
    QTest::mouseClick(library.GetControl(CFolionexDlg::IDC_PRODUCT_LOGO), Qt::LeftButton);
    QCOMPARE(opened, QStringLiteral("About Folionex"));
}

void AboutDlgTest::aboutEntry_opensTheAboutBox()
{
    QTemporaryDir books;
    CFolionexDlg library(books.path().toStdString() + "/");
    library.show();
    QVERIFY(QTest::qWaitForWindowExposed(&library));
    // Chooses "&About Folionex..." in the background's menu as soon as it opens, then closes
    // the About box that follows.
    bool opened = false;
    QTimer poll;
    // Works in two stages over several ticks: one finds the menu and chooses the entry, a later
    // one finds the box. Polling copes with either of them taking a while to appear.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            // Relies on the About entry being the first in the menu.
            menu->setActiveAction(menu->actions().first());
            QTest::keyClick(menu, Qt::Key_Return);
        } else if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            opened = true;
            // Stopped before closing, so that no later tick acts on the box again.
            poll.stop();
            about->close();
        }
    });
    // Has to run before the event below is sent, in case handling it does not return until the
    // menu has closed.
    poll.start(10);
    // Ten pixels above the lower edge, taken to be bare background and not a control with a menu
    // of its own.
    const QPoint spot(300, library.height() - 10);
    QContextMenuEvent click(QContextMenuEvent::Mouse, spot, library.mapToGlobal(spot));
    QApplication::sendEvent(&library, &click);
    // Keeps the event loop running until the poll has seen the box, or fails after the macro's
    // time-out.
    QTRY_VERIFY(opened);
}

// Supplies main with a QApplication. The include after it is needed because the Q_OBJECT classes
// are defined in this source file and not in a header.
QTEST_MAIN(AboutDlgTest)
#include "AboutDlgTest.moc"
