// The map tests start from an empty base map: they draw only what they bring,
// and never read the installed data in the background.
#include <gtest/gtest.h>

#include "interface/controls/map/BaseMapLayer.h"

namespace {

class EmptyBaseMap final : public ::testing::Environment {
public:
    void SetUp() override {
        zt::ui::BaseMapData::shared().replace(std::make_shared<zt::ui::BaseMapShapes>(),
                                              std::make_shared<std::vector<zt::ui::MapCity>>());
    }
};

const auto* const kEmptyBaseMap = ::testing::AddGlobalTestEnvironment(new EmptyBaseMap);

}  // namespace
