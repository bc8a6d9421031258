#pragma once

#include "platform/PlatformInterfaces.h"

#include <QList>

namespace kv::test {

// An in-memory start-at-login switch. With refuse set, setEnabled fails
// and leaves the state as it was.
class FakeAutoStart : public IAutoStart {
public:
    bool isEnabled() override { return enabled; }

    bool setEnabled(bool on) override
    {
        requests.append(on);
        if (refuse)
            return false;
        enabled = on;
        return true;
    }

    bool enabled = false;
    bool refuse = false;
    QList<bool> requests;
};

} // namespace kv::test
