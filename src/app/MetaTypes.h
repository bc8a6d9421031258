#pragma once

namespace kv {

// Registers the value types that travel through queued signals and
// QVariant by name, so a look-up by name works before their first use.
void registerMetaTypes();

} // namespace kv
