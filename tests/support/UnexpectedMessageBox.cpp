// Linked into every widget test: a message box that the test did not answer beforehand fails
// the running test instead of opening a window that nobody closes (offscreen, the test would
// wait until its time-out). The box is then answered No, or Ok when that is its only button.
#include "platform/MessageBox.h"

#include <QTest>

namespace {

const bool installed = [] {
    MessageBox::SetUnansweredHandler([](const QString& text, MessageBox::Buttons buttons) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected message box: ") + text), __FILE__, __LINE__);
        return buttons == MessageBox::Buttons::YesNo ? QMessageBox::No : QMessageBox::Ok;
    });
    return true;
}();

} // namespace
