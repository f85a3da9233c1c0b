/*
 * Escapes outside text so tooltips, menu titles and window titles show it literally, not as markup
 * or markers.
 */
#include "interface/controls/base/PlainText.h"

#include <QTextDocument>

namespace zt::ui {

QString plainToolTip(const QString& text) {
    // Empty text stays empty instead of being turned into markup.
    if (text.isEmpty()) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString menuTitle(const QString& text) {
    QString title = text;
    return title.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString plainWindowTitle(const QString& text) {
    QString title = text;
    return title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}

}  // namespace zt::ui
