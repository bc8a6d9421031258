#include "platform/QtSound.h"

#include "core/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace kv::win {
namespace {

int slotFor(int kind)
{
    return kind == SoundKind::Snip ? 0 : 1;
}

} // namespace

QtSound::QtSound(const QString& soundDir)
    : soundDir_(soundDir)
{
}

QtSound::~QtSound() = default;

QString QtSound::soundFileFor(int kind)
{
    return kind == SoundKind::Snip ? QStringLiteral("snip.wav") : QStringLiteral("bubble.wav");
}

QSoundEffect* QtSound::effectFor(int kind)
{
    std::unique_ptr<QSoundEffect>& effect = effects_[size_t(slotFor(kind))];
    if (!effect) {
        const QString path = QDir(soundDir_).filePath(soundFileFor(kind));
        effect = std::make_unique<QSoundEffect>();
        QObject::connect(effect.get(), &QSoundEffect::statusChanged, effect.get(), [e = effect.get(), path] {
            if (e->status() == QSoundEffect::Error)
                logWarning("platform", QStringLiteral("QSoundEffect failed for %1").arg(path));
        });
        effect->setSource(QUrl::fromLocalFile(path));
    }
    return effect.get();
}

void QtSound::play(int kind)
{
    if (soundDir_.isEmpty())
        return;
    if (!QFileInfo::exists(QDir(soundDir_).filePath(soundFileFor(kind))))
        return;
    QSoundEffect* effect = effectFor(kind);
    // Like a new PlaySound, a second play starts the sound over.
    effect->stop();
    effect->play();
}

} // namespace kv::win

namespace kv {

std::unique_ptr<ISound> makeSound(const QString& soundDir)
{
    return std::make_unique<win::QtSound>(soundDir);
}

} // namespace kv
