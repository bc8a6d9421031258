/*
 * Enters three of the program's types in Qt's meta-type registry; a repeated call changes nothing.
 */
#include "app/MetaTypes.h"

#include "annotation/AnnotationStyle.h"
#include "annotation/AnnotationTypes.h"
#include "input/Hotkeys.h"

#include <QMetaType>

namespace kv {

void registerMetaTypes()
{
    qRegisterMetaType<kv::HotkeyAction>();
    qRegisterMetaType<kv::ToolKind>();
    qRegisterMetaType<kv::Style>();
}

} // namespace kv
