// GoogleTest with a widget application, offscreen unless a display is asked
// for. The base map starts empty: tests draw only what they bring.
#include <gtest/gtest.h>

#include <QApplication>

#include "interface/controls/map/BaseMapLayer.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zt::ui::BaseMapData::shared().replace(std::make_shared<zt::ui::BaseMapShapes>(),
                                          std::make_shared<std::vector<zt::ui::MapCity>>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
