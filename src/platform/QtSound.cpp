#include "platform/QtSound.h"

#include "core/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QTimer>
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
    QTimer::singleShot(0, this, [this] {
        for (int kind : {int(SoundKind::Snip), int(SoundKind::Paste)})
            effectFor(kind);
    });
}

QtSound::~QtSound() = default;

QString QtSound::soundFileFor(int kind)
{
    return kind == SoundKind::Snip ? QStringLiteral("snip.wav") : QStringLiteral("bubble.wav");
}

const QSoundEffect* QtSound::effect(int kind) const
{
    return effects_[size_t(slotFor(kind))].get();
}

// Made once, only for a file that is there.
QSoundEffect* QtSound::effectFor(int kind)
{
    std::unique_ptr<QSoundEffect>& effect = effects_[size_t(slotFor(kind))];
    const QString path = QDir(soundDir_).filePath(soundFileFor(kind));
    if (!effect && !soundDir_.isEmpty() && QFileInfo::exists(path)) {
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
    QSoundEffect* effect = effectFor(kind);
    if (!effect)
        return;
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
