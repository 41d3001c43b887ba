#pragma once
// Every message box of the program goes through here, so that a test can answer one
// before it opens and read the text it was asked with.

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

namespace MessageBox {

enum class Buttons { Ok,
                     YesNo };

// Shows text with the program's caption (or the given one) and returns the button the user
// chose (QMessageBox::Ok, Yes or No). Texts are shown as plain text, never as markup.
QMessageBox::StandardButton Show(QWidget* parent, const QString& text, Buttons buttons = Buttons::Ok,
                                 const QString& caption = QString());

// True while a box is open. The code that asked is waiting below it on the stack for the
// answer, with whatever it holds; the tray menu and other windows still run meanwhile.
bool IsOpen();
// Runs action at once when no box is open; otherwise once the last open box has closed and
// the code that asked has gone on with its answer (from the event loop, and only while
// context lives).
void WhenNoneOpen(QObject* context, std::function<void()> action);

// Test seam: the next Show() returns this answer without opening a window; whileOpen, if
// given, runs first, as what happens while the box is open. Answers queue up in the order
// they were given.
void SetNextAnswer(QMessageBox::StandardButton answer, std::function<void()> whileOpen = {});
// Test seam: when set, a box that no answer was given for calls this instead of opening a
// window, and returns what it returns.
void SetUnansweredHandler(std::function<QMessageBox::StandardButton(const QString& text, Buttons buttons)> handler);
// The texts of every box shown or answered so far, oldest first; cleared by ClearAsked().
QStringList Asked();
void ClearAsked();

} // namespace MessageBox
