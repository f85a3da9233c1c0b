#pragma once
// Keys already waiting in the event queue, as a fast typist or a busy program
// leaves them: each is handled before anything the earlier ones post.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace zt::testing {

// One press and release a character; "\n" is Return.
inline void postKeys(QWidget* widget, const QString& keys) {
    for (const QChar c : keys) {
        const bool newline = c == QLatin1Char('\n');
        const int key = newline ? Qt::Key_Return : 0;
        const QString text = newline ? QStringLiteral("\r") : QString(c);
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    }
}

}  // namespace zt::testing
