/*
 * Shows message boxes, or answers them from a queue or a handler, and delays actions until no box
 * is open. Show records the text, counts itself as open, then tries a queued answer, the handler
 * and a real window, in that order. The queue, texts, handler, count and waiting actions are
 * function-local statics shared by the whole process.
 */
#include "platform/MessageBox.h"

#include <QPointer>
#include <QQueue>

#include <utility>
#include <vector>

namespace {

struct Answer {
    QMessageBox::StandardButton button;
    std::function<void()> whileOpen;
};

QQueue<Answer>& pendingAnswers()
{
    static QQueue<Answer> answers;
    return answers;
}

QStringList& askedTexts()
{
    static QStringList texts;
    return texts;
}

std::function<QMessageBox::StandardButton(const QString&, MessageBox::Buttons)>& unansweredHandler()
{
    static std::function<QMessageBox::StandardButton(const QString&, MessageBox::Buttons)> handler;
    return handler;
}

int& openBoxes()
{
    static int count = 0;
    return count;
}

// The QPointer turns null when its context is destroyed, which marks the action as one to drop.
std::vector<std::pair<QPointer<QObject>, std::function<void()>>>& waitingActions()
{
    static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> actions;
    return actions;
}

// Counts a box as open for as long as it lives. When the last one closes, the waiting
// actions are posted rather than run: the code that asked still has to take its answer.
class OpenBox {
public:
    OpenBox() { ++openBoxes(); }
    ~OpenBox()
    {
        // Boxes can nest: with two open, closing one leaves 1 and the actions keep waiting.
        if (--openBoxes() > 0)
            return;
        // The list is emptied before the loop, so each action is posted at most once.
        for (auto& [context, action] : std::exchange(waitingActions(), {})) {
            if (context)
                QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
        }
    }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;
};

} // namespace

namespace MessageBox {

QMessageBox::StandardButton Show(QWidget* parent, const QString& text, Buttons buttons, const QString& caption)
{
    askedTexts().append(text);
    // Counted before any answer is sought, so IsOpen() is true inside whileOpen and the handler as
    // well.
    const OpenBox open;
    if (!pendingAnswers().isEmpty()) {
        // Taken off the queue before whileOpen runs, so a Show() made from there gets the next
        // answer, not this one again.
        Answer answer = pendingAnswers().dequeue();
        if (answer.whileOpen)
            answer.whileOpen();
        return answer.button;
    }
    if (unansweredHandler())
        return unansweredHandler()(text, buttons);

    QMessageBox box(buttons == Buttons::YesNo ? QMessageBox::Question : QMessageBox::Information,
                    caption.isEmpty() ? QStringLiteral("Folionex") : caption, text,
                    buttons == Buttons::YesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    parent);
    // Without this Qt guesses the format and could render a text that looks like HTML as markup.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool IsOpen()
{
    return openBoxes() > 0;
}

void WhenNoneOpen(QObject* context, std::function<void()> action)
{
    // The context is not looked at on this path; it matters only for an action that has to wait.
    if (!IsOpen()) {
        action();
        return;
    }
    waitingActions().emplace_back(context, std::move(action));
}

void SetNextAnswer(QMessageBox::StandardButton answer, std::function<void()> whileOpen)
{
    pendingAnswers().enqueue({answer, std::move(whileOpen)});
}

void SetUnansweredHandler(std::function<QMessageBox::StandardButton(const QString& text, Buttons buttons)> handler)
{
    // An empty function removes the handler, and unanswered boxes open a window again.
    unansweredHandler() = std::move(handler);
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
