/*
 * Puts the snip session's records into Qt's runtime type registry.
 */
#include "snip/SnipTypes.h"

namespace kv {

void registerSnipTypes()
{
    qRegisterMetaType<SnipRequest>("kv::SnipRequest");
    qRegisterMetaType<SnipResult>("kv::SnipResult");
}

} // namespace kv
