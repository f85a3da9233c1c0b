#pragma once
// The printed forms of actions, written by hand: the log lines and the
// analytics events are made from them. A top-level action prints its case name
// and, for a payload, "(" payload ")"; a nested enumeration prints qualified
// ("ZarvoTag.GalleryUserAction.didChangeGridSlider(value: 200)"). A nested
// action under its wrapper case prints without the wrapper's label.
#include <string>

#include "AppLogic/Actions/DataAction.h"
#include "AppLogic/Actions/InterfaceAction.h"
#include "AppLogic/Actions/UserAction.h"

namespace zt {

std::string describe(const UserAction& action);
std::string describe(const DataAction& action);
std::string describe(const InterfaceAction& action);

// Nested values, qualified with the program's module name.
std::string describe(const ToolbarUserAction& action);
std::string describe(const GalleryUserAction& action);
std::string describe(const FolderUserAction& action);
std::string describe(const InspectorUserAction& action);
std::string describe(const PlacesUserAction& action);
std::string describe(const PeopleUserAction& action);
std::string describe(const TaggingUserAction& action);
std::string describe(const SettingsUserAction& action);
std::string describe(const PreviewUserAction& action);
std::string describe(const GalleryInterfaceAction& action);
std::string describe(const AppAction& action);
std::string describe(const TopView& view);
std::string describe(UIScene scene);
std::string describe(ToolbarButton button);
std::string describe(InterfaceStatelessAction action);

}  // namespace zt
