#include "app/Application.h"
#include "core/Log.h"

#include <exception>

int main(int argc, char** argv)
{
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
