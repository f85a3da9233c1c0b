// The settings panel's cases. Each makes new settings; the reducer's tail
// stores them because the settings object changed.
#include "AppLogic/Data/DataReducerCases.h"

namespace zt {

namespace {

// New settings are built from the current ones plus changes and stored through copyWithChanges,
// which every case in this file relies on.
DataState withSettings(DataReducer& reducer, const DataState& state, const SettingsData::Changes& changes) {
    return reducer.copyWithChanges(state, {.settings = state.settings->copy(changes)});
}

// The extensions are made again from the types every time.
ImageFileSettingsDataRef imageFile(std::vector<ImageType> types, bool makeCopy, bool useDateFormat) {
    // Each flag change builds a whole new object, so every image-file case passes the two
    // untouched values from the current settings.
    return std::make_shared<const ImageFileSettingsData>(std::move(types), makeCopy, useDateFormat);
}

}  // namespace

// Keeps both flags, so a change of types with copying on leaves copying on.
DataState reduceCase(DataReducer& reducer, const DataAction::updateImageTypes& action, const DataState& state) {
    const auto& current = *state.settings->imageFile;
    return withSettings(reducer, state,
                        {.imageFile = imageFile(action.types, current.shouldMakeCopy, current.shouldUseDateFormat)});
}

DataState reduceCase(DataReducer& reducer, const DataAction::updateMakeCopy& action, const DataState& state) {
    const auto& current = *state.settings->imageFile;
    return withSettings(reducer, state,
                        {.imageFile = imageFile(current.availableTypes, action.should, current.shouldUseDateFormat)});
}

DataState reduceCase(DataReducer& reducer, const DataAction::updateRenameUsingDateFormat& action,
                     const DataState& state) {
    const auto& current = *state.settings->imageFile;
    return withSettings(reducer, state,
                        {.imageFile = imageFile(current.availableTypes, current.shouldMakeCopy, action.should)});
}

// The folder is stored as given, and the writers use it as the backup destination when copying is
// on.
DataState reduceCase(DataReducer& reducer, const DataAction::updateBackupFolder& action, const DataState& state) {
    return withSettings(reducer, state, {.backupFolder = action.folder});
}

// zarvoDropMove is read by the writers, together with the context's master folder settings, to
// decide master-folder filing.
DataState reduceCase(DataReducer& reducer, const DataAction::updateDrop& action, const DataState& state) {
    return withSettings(reducer, state, {.zarvoDropMove = action.move});
}

}  // namespace zt
