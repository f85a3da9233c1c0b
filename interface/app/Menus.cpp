/*
 * Builds the window's menu bar from a fixed table of Help commands plus two File actions, and runs
 * a command when its action is triggered. helpMenuCommands holds the table, and installMenus turns
 * each entry into a QAction whose triggered signal calls runMenuCommand with that entry and the
 * shared PanelEnvironment. runMenuCommand does the command's work through one of the environment's
 * callbacks, skipping any callback that is unset, and then reports the entry's event name if it
 * has one.
 */
#include "interface/app/Menus.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>

namespace zt::ui {

const std::vector<MenuCommand>& helpMenuCommands() {
    using K = MenuCommand::Kind;
    // Built once on the first call and kept for the whole process, because installMenus's lambdas
    // hold references into this vector. The order here is the menu order. Entries of kind perform
    // carry an action, and the others carry nullopt.
    static const std::vector<MenuCommand> commands = {
        {"openManual", "ZarvoTag User Guide", K::perform, UserAction::openUserManual{}, "Menu-OpenedUserGuideLink"},
        {"openTutorials", "Video Tutorials", K::perform, UserAction::openTutorial{}, "Menu-TutorialLink"},
        {"openFeedback", "Send Feedback…", K::perform, UserAction::openFeedback{}, "Menu-OpenFeedback"},
        {"openMailingList", "Join the Mailing List…", K::perform, UserAction::openMailingList{}, "Menu-OpenMailingList"},
        {"openWhatsNew", "What's New", K::perform, UserAction::openWhatsNew{}, "MenuItem-openWhatsNew"},
        {"openSupport", "Support", K::perform, UserAction::openSupport{}, "MenuItem-OpenSupport"},
        {"openLogsFolder", "Show Logs Folder", K::perform, UserAction::openLogsFolder{}, nullptr},
        {"displaySplashScreen", "Show Welcome Screen", K::displaySplashScreen, std::nullopt, "Menu-OpenSplashScreen"},
        {"checkForUpdates", "Check for Updates…", K::checkForUpdates, std::nullopt, "Menu-CheckForUpdates"},
    };
    return commands;
}

void runMenuCommand(const MenuCommand& command, PanelEnvironment& env) {
    switch (command.kind) {
        case MenuCommand::Kind::perform:
            // Both the sink and the action must be present. Without either, nothing is done, but
            // the event step below is still reached.
            if (env.perform && command.action) env.perform(*command.action);
            break;
        case MenuCommand::Kind::displaySplashScreen:
            // Straight to the interface store, not through the interpreter.
            if (env.interfaceStore) env.interfaceStore->dispatch(InterfaceAction::displaySplashScreen{});
            break;
        case MenuCommand::Kind::checkForUpdates:
            if (env.checkForUpdates) env.checkForUpdates();
            break;
    }
    // Sent for every kind, even when the work above was skipped. Entries with a null event, such
    // as openLogsFolder, send nothing.
    if (command.event && env.trackEvent) env.trackEvent(command.event);
}

void installMenus(QMainWindow& window, PanelEnvironment& env) {
    QMenuBar* bar = window.menuBar();
    QMenu* file = bar->addMenu(QCoreApplication::translate("Menus", "&File"));
    file->setObjectName("fileMenu");
    QAction* close = file->addAction(QCoreApplication::translate("Menus", "Close Window"));
    close->setObjectName("closeWindow");
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    QObject::connect(close, &QAction::triggered, &window, [&window] { window.close(); });
    QAction* quit = file->addAction(QCoreApplication::translate("Menus", "Quit ZarvoTag"));
    quit->setObjectName("quit");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Quit only closes the window, like Close Window. QuitRole lets the platform place the action
    // in its own application menu.
    quit->setMenuRole(QAction::QuitRole);
    QObject::connect(quit, &QAction::triggered, &window, [&window] { window.close(); });

    QMenu* help = bar->addMenu(QCoreApplication::translate("Menus", "&Help"));
    help->setObjectName("helpMenu");
    // The Help lambdas capture this pointer, so env must outlive the window's actions.
    PanelEnvironment* environment = &env;
    for (const MenuCommand& command : helpMenuCommands()) {
        const QString name = QString::fromLatin1(command.objectName);
        // Splits the table into three groups: the six link entries, the logs folder alone, then
        // the welcome screen and the update check.
        if (name == "openLogsFolder" || name == "displaySplashScreen") help->addSeparator();
        QAction* action = help->addAction(QCoreApplication::translate("Menus", command.title));
        action->setObjectName(name);
        if (name == "openManual") action->setShortcut(QKeySequence::HelpContents);
        // command is captured by reference. It points into the static table from helpMenuCommands,
        // which lives as long as the process.
        QObject::connect(action, &QAction::triggered, &window, [&command, environment] { runMenuCommand(command, *environment); });
    }
}

}  // namespace zt::ui
