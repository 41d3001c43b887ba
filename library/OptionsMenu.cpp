/*
 * Builds a pop-up menu from the option values of the moment, places it by a button and runs it
 * until the user chooses or dismisses it. Each item carries its command id as data, so the caller
 * receives a plain number and carries out the command itself; no option is changed here.
 */
#include "library/OptionsMenu.h"

#include <QMenu>
#include <QRect>

#include "library/core/LibraryOptions.h"

namespace {

// Where no Windows starts, the logon entry starts the program when the user logs in.
#ifdef Q_OS_WIN
constexpr char kLaunchAtLogonText[] = "&Launch Folionex when Windows Starts";
#else
constexpr char kLaunchAtLogonText[] = "&Launch Folionex when I Log In";
#endif

} // namespace

std::unique_ptr<QMenu> BuildOptionsMenu(const CLibraryOptions& options, QWidget* parent)
{
    auto menu = std::make_unique<QMenu>(parent);
    menu->addAction(QStringLiteral("Check for Updates..."))->setData(kCmdCheckForUpdates);
    menu->addSeparator();
    const auto addToggle = [&menu](const QString& text, int command, bool checked) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        action->setCheckable(true);
        action->setChecked(checked);
    };
    addToggle(QString::fromLatin1(kLaunchAtLogonText), kCmdToggleAutoStart, options.AutoStart());
    addToggle(QStringLiteral("Start Folionex in the System &Tray"), kCmdToggleSysTray, options.SysTray());
    addToggle(QStringLiteral("Keep the Reader on Top of all other Windows"), kCmdToggleOnTop, options.WindowOnTop());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Share My Place with Other Computers..."))->setData(kCmdSharePlaces);
    menu->addAction(QStringLiteral("This Computer's Name..."))->setData(kCmdComputerName);
    return menu;
}

QPoint OptionsMenuPosition(const QRect& buttonRect)
{
    // A button 24 high with its top left at (500, 300) puts the menu at (444, 288).
    return {buttonRect.left() - 56, buttonRect.top() - buttonRect.height() / 2};
}

int ShowOptionsMenu(const CLibraryOptions& options, QWidget* optionsButton)
{
    // The menu has both a parent window and this pointer. Deleting a child takes it off its
    // parent's list, so it goes on return and is not deleted twice.
    const std::unique_ptr<QMenu> menu = BuildOptionsMenu(options, optionsButton->window());
    const QRect buttonRect(optionsButton->mapToGlobal(QPoint(0, 0)), optionsButton->size());
    // The chosen action belongs to the menu, so its id is read before the menu is destroyed.
    const QAction* chosen = menu->exec(OptionsMenuPosition(buttonRect));
    return chosen ? chosen->data().toInt() : 0;
}
