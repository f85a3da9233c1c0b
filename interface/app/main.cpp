// The program: its composition root lives in Program, shared with the
// end-to-end tests.
#include <QApplication>

#include "interface/app/Program.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    zt::ui::configureApplication(application);
    zt::ui::Program program;
    program.launch();
    return application.exec();
}
