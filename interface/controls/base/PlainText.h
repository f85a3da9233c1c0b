#pragma once
// Text from a file, a list or the user, shown exactly as it is wherever it
// appears: never read as markup, never as a shortcut mark.
#include <QString>

namespace zt::ui {

// A hover label: text from a file is never taken for markup.
QString plainToolTip(const QString& text);
// A menu item's or submenu's title: "&" stays a character, not a shortcut mark.
QString menuTitle(const QString& text);
// A window's title: "[*]" stays a character, not the modified mark.
QString plainWindowTitle(const QString& text);

}  // namespace zt::ui
