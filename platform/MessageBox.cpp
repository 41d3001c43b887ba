#include "platform/MessageBox.h"

#include <QQueue>

namespace {
QQueue<QMessageBox::StandardButton>& pendingAnswers()
{
    static QQueue<QMessageBox::StandardButton> answers;
    return answers;
}

QStringList& askedTexts()
{
    static QStringList texts;
    return texts;
}
} // namespace

namespace MessageBox {

QMessageBox::StandardButton Show(QWidget* parent, const QString& text, Buttons buttons, const QString& caption)
{
    askedTexts().append(text);
    if (!pendingAnswers().isEmpty())
        return pendingAnswers().dequeue();

    QMessageBox box(buttons == Buttons::YesNo ? QMessageBox::Question : QMessageBox::Information,
                    caption.isEmpty() ? QStringLiteral("Folionex") : caption, text,
                    buttons == Buttons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    parent);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SetNextAnswer(QMessageBox::StandardButton answer)
{
    pendingAnswers().enqueue(answer);
}

QStringList Asked()
{
    return askedTexts();
}

void ClearAsked()
{
    askedTexts().clear();
}

} // namespace MessageBox
