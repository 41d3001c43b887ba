#include "library/FilterBoxStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

#include "resources/Pictures.h"

namespace {

// The names under which an icon theme may hold a clear button's icon; the style takes the
// theme's when it has one.
bool ThemeHasClearIcon()
{
    for (const char* name : {"edit-clear-locationbar-rtl", "edit-clear-locationbar-ltr", "edit-clear"}) {
        if (QIcon::hasThemeIcon(QString::fromLatin1(name)))
            return true;
    }
    return false;
}

} // namespace

CFilterBoxStyle::CFilterBoxStyle(QStyle* base)
    : QProxyStyle(base)
{
}

void CFilterBoxStyle::SetOn(QWidget* box)
{
    auto* style = new CFilterBoxStyle(QStyleFactory::create(QApplication::style()->name()));
    // The box keeps a guarded pointer to its style: deleted with the box's other children, it
    // leaves nothing dangling.
    style->setParent(box);
    box->setStyle(style);
}

QIcon CFilterBoxStyle::standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const
{
    if (which != SP_LineEditClearButton || ThemeHasClearIcon())
        return QProxyStyle::standardIcon(which, option, widget);
    const QImage picture = Pictures::ReadPngFile(QStringLiteral(":/qt-project.org/styles/commonstyle/images/cleartext-16.png"));
    return picture.isNull() ? QProxyStyle::standardIcon(which, option, widget) : QIcon(QPixmap::fromImage(picture));
}
