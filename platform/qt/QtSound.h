#pragma once
// The confirmation sound: a WAV file of ours played through Qt Multimedia.
#include <filesystem>
#include <memory>

#include "AppLogic/User/AppGlobals.h"

class QSoundEffect;

namespace zt {

class QtSound final : public Sound {
public:
    // The file is loaded at the first play, on the main thread.
    explicit QtSound(std::filesystem::path file);
    ~QtSound() override;
    void play() override;

    // resources/sounds/Next.wav of the program's resources folder.
    static std::filesystem::path defaultFile();

private:
    std::filesystem::path file_;
    std::unique_ptr<QSoundEffect> effect_;
};

}  // namespace zt
