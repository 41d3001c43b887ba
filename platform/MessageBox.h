#pragma once
// Every message box of the program goes through here, so that a test can answer one
// before it opens and read the text it was asked with.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace MessageBox {

enum class Buttons { Ok, YesNo };

// Shows text with the program's caption (or the given one) and returns the button the user
// chose (QMessageBox::Ok, Yes or No). Texts are shown as plain text, never as markup.
QMessageBox::StandardButton Show(QWidget* parent, const QString& text, Buttons buttons = Buttons::Ok,
                                 const QString& caption = QString());

// Test seam: the next Show() returns this answer without opening a window.
// Answers queue up in the order they were given.
void SetNextAnswer(QMessageBox::StandardButton answer);
// The texts of every box shown or answered so far, oldest first; cleared by ClearAsked().
QStringList Asked();
void ClearAsked();

} // namespace MessageBox
