// The guard every widget test links: a box that the test did not answer fails the test at
// once rather than waiting offscreen for a click that never comes. ctest expects this program
// to fail; it would time out without the guard.
#include "platform/MessageBox.h"

#include <QTest>

class UnexpectedMessageBoxTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unansweredBox_failsTheTest()
    {
        QCOMPARE(MessageBox::Show(nullptr, QStringLiteral("Nobody answers this."), MessageBox::Buttons::YesNo),
                 QMessageBox::No);
    }
};

QTEST_MAIN(UnexpectedMessageBoxTest)
#include "UnexpectedMessageBoxTest.moc"
