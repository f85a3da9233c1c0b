#pragma once
// One QApplication for a widget test executable, offscreen unless a platform is set.
#include <QApplication>
#include <QtGlobal>

namespace zt::testing {

inline QApplication& testApp() {
    static int argc = 1;
    static char name[] = "zt-widget-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace zt::testing
