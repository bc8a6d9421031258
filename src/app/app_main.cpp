// The program behind the launcher (main.cpp): loaded only when no running
// instance took the command line.
#include "app/Application.h"
#include "app/ExitSignals.h"
#include "core/FreeMemory.h"
#include "core/LocalTime.h"
#include "core/Log.h"

#include <QtGlobal>

#include <exception>

extern "C" Q_DECL_EXPORT int kv_application_main(int argc, char** argv)
{
    kv::shareOneHeap(); // before a second thread allocates
    kv::ignoreFileSizeSignal();
    kv::readLocalTimeZoneOnce();
    kv::Application app(argc, argv);
    // Catching here unwinds the stack, so the application's destructor
    // (log close, final history and settings writes) runs on every way out.
    try {
        return app.run();
    } catch (const std::exception& e) {
        kv::logError("app", QStringLiteral("Unhandled exception: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        kv::logError("app", QStringLiteral("Unhandled exception"));
    }
    return 1;
}
