#pragma once
// The application's menu commands: each becomes one user intent (or the
// splash screen, or the update check) and then its named event.
#include <optional>
#include <vector>

#include "AppLogic/Actions/UserAction.h"
#include "interface/app/PanelEnvironment.h"

class QMainWindow;

namespace zt::ui {

struct MenuCommand {
    enum class Kind { perform, displaySplashScreen, checkForUpdates };
    const char* objectName;
    const char* title;
    Kind kind;
    std::optional<UserAction> action;  // for `perform`
    const char* event;                 // null: no event
};

// The Help menu, in its order (separators not listed).
const std::vector<MenuCommand>& helpMenuCommands();

// Does what the command says, then sends its event.
void runMenuCommand(const MenuCommand& command, PanelEnvironment& env);

// The window's menu bar: File (Close Window, Quit) and Help.
void installMenus(QMainWindow& window, PanelEnvironment& env);

}  // namespace zt::ui
