#pragma once

#include "platform/PlatformInterfaces.h"

#include <QList>

namespace kv::test {

// Records the kinds it was asked to play.
class FakeSound : public ISound {
public:
    void play(int kind) override { played.append(kind); }

    QList<int> played;
};

} // namespace kv::test
