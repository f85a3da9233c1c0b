#pragma once
// The program's composition root: the services, the stores and the windows,
// built in one object so the program and its end-to-end tests start the very
// same thing. One per process: the exiftool worker and the file logger it
// starts are the process's own.
#include <memory>

#include "interface/app/PanelEnvironment.h"

class QApplication;
class QWidget;

namespace zt {
class AppGlobals;
}

namespace zt::ui {

// The application's names, icon and window rules, before any window exists.
void configureApplication(QApplication& application);

class Program {
public:
    Program();
    // The windows go first, while the stores and services their panels use still exist.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Starts up in order: exiftool, crash reporting, the file logger, the log
    // destinations, the integrations and the splash, then the main window.
    void launch();

    AppGlobals& globals();
    PanelEnvironment& environment();
    // None before launch has configured the database.
    DataStoreCore* dataStore();
    // The window the interface store shows now (splash or main window).
    QWidget* currentWindow();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace zt::ui
