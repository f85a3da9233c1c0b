/*
 * Plays one WAV file through a QSoundEffect that is made at the first successful play and reused
 * after that.
 */
#include "platform/qt/QtSound.h"

#include <QSoundEffect>
#include <QUrl>

#include "platform/base/PrintLine.h"
#include "platform/plist/PlistBundle.h"

namespace zt {

QtSound::QtSound(std::filesystem::path file) : file_(std::move(file)) {}

QtSound::~QtSound() = default;

std::filesystem::path QtSound::defaultFile() { return resourcesFolder() / "sounds" / "Next.wav"; }

void QtSound::play() {
    if (!effect_) {
        std::error_code error;
        // A missing or non-regular file is reported at each play and no effect is made. This means
        // a file that appears later is still picked up.
        if (!std::filesystem::is_regular_file(file_, error)) {
            printLine("Sound: no sound file at " + file_.string());
            return;
        }
        effect_ = std::make_unique<QSoundEffect>();
        effect_->setSource(QUrl::fromLocalFile(QString::fromStdString(file_.string())));
    }
    effect_->play();
}

}  // namespace zt
