#pragma once
// One QApplication for a widget test program, made at first use.
#include <QApplication>

namespace zt::test {

inline QApplication& qtTestApp() {
    static int argc = 1;
    static char name[] = "zt-widget-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Offscreen unless a platform is chosen: widget tests need no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* made = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        return made;
    }();
    return *app;
}

}  // namespace zt::test
