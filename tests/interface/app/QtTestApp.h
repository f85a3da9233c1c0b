#pragma once
// One QApplication for a widget test program, made at first use.
#include <QApplication>

namespace zt::test {

inline QApplication& qtTestApp() {
    static int argc = 1;
    static char name[] = "zt-widget-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return made;
    }();
    return *app;
}

}  // namespace zt::test
