/*
 * Finds the accessible element under a screen point by asking the AT-SPI bus, and reads its
 * bounds, name, role and parent. elementAt() matches the window to a frame of the application with
 * the same process id, converts the point to that frame's coordinates and descends one level per
 * call. It leaves the mapping in current_, which bounds() needs to get back to physical pixels, so
 * elementAt() has to run first for the same window. Process ids, applications and frames are
 * cached until reset(). Calls block up to a time-out, and queries have no bus to ask before
 * initialize() succeeds.
 */
#include "platform/AtspiTree.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <limits>

namespace kv::win {
namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
// Used in two ways: the registry's object here lists the applications, and parent() knows an
// application by this path.
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");
// Passed with both extents and point queries, so rectangles and points share one coordinate
// system.
constexpr quint32 kScreenCoords = 0;
// GetAccessibleAtPoint answers one level at a time; deeper trees than this
// are not real widgets.
constexpr int kMaxDepth = 32;

// Reads one (service, path) pair. The whole structure is consumed even for a null reference, so
// children() can go on with the next array entry.
AccessibleElement readReference(const QDBusArgument& arg)
{
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    if (path.path() == kNullPath || service.isEmpty())
        return {};
    return {service, path.path()};
}

QDBusMessage method(const AccessibleElement& e, const QString& interface, const QString& name)
{
    return QDBusMessage::createMethodCall(e.service, e.path, interface, name);
}

QDBusMessage property(const AccessibleElement& e, const QString& name)
{
    QDBusMessage m = QDBusMessage::createMethodCall(e.service, e.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    // Properties.Get takes the interface first, then the property; only properties of the
    // Accessible interface can be read this way.
    m << kAccessible << name;
    return m;
}

QVariant firstArgument(const QDBusMessage& reply)
{
    const QVariant v = reply.arguments().value(0);
    // Properties.Get wraps its value in a D-Bus variant, which is taken off here. An empty reply
    // gives an invalid QVariant.
    return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v;
}

} // namespace

// Scales around the two top-left corners. With extents (0, 0) 800 x 600 and a client area at (100,
// 50) of 1600 x 1200, the point (400, 300) becomes (900, 650). The extents must not be empty, or
// this divides by zero; frameOf() skips such frames.
QPointF AtspiTree::FrameMapping::toPhysical(QPointF p) const
{
    const double sx = double(client.width()) / extents.width();
    const double sy = double(client.height()) / extents.height();
    return {client.x() + (p.x() - extents.x()) * sx, client.y() + (p.y() - extents.y()) * sy};
}

// The inverse of toPhysical(): (900, 650) in that example gives (400, 300) again. Here the client
// area must not be empty, which elementAt() checks first.
QPointF AtspiTree::FrameMapping::toAccessible(QPointF p) const
{
    const double sx = double(extents.width()) / client.width();
    const double sy = double(extents.height()) / client.height();
    return {extents.x() + (p.x() - client.x()) * sx, extents.y() + (p.y() - client.y()) * sy};
}

// The bus starts out without a name: naming a connection would start
// Qt's D-Bus thread, and constructing the detector does nothing.
AtspiTree::AtspiTree()
    : connectionName_(QStringLiteral("kv-atspi-%1").arg(quintptr(this), 0, 16)), bus_(QString())
{
}

AtspiTree::~AtspiTree()
{
    // Also a connection that failed stays registered under its name.
    if (!bus_.name().isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
}

bool AtspiTree::call(const QDBusMessage& message, QDBusMessage* reply)
{
    *reply = bus_.call(message, QDBus::Block, kCallTimeoutMs);
    // Errors and time-outs come back as other message types, so they count as failures too.
    return reply->type() == QDBusMessage::ReplyMessage;
}

bool AtspiTree::initialize()
{
    // Accessibility has a bus of its own; the session bus is only asked for its address.
    QDBusConnection session = QDBusConnection::sessionBus();
    const QDBusMessage reply = session.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, kCallTimeoutMs);
    const QString address = reply.arguments().value(0).toString();
    if (reply.type() != QDBusMessage::ReplyMessage || address.isEmpty()) {
        logWarning("platform", QStringLiteral("AT-SPI bus not available (%1), control detection off")
                                   .arg(reply.errorMessage().isEmpty() ? QStringLiteral("no address")
                                                                       : reply.errorMessage()));
        return false;
    }
    // A private name keeps this connection apart from others in the process and lets the
    // destructor close just this one.
    bus_ = QDBusConnection::connectToBus(address, connectionName_);
    if (!bus_.isConnected()) {
        logWarning("platform", QStringLiteral("AT-SPI bus not available (%1), control detection off")
                                   .arg(bus_.lastError().message()));
        return false;
    }
    logInfo("platform", QStringLiteral("AT-SPI ready for control-level detection"));
    return true;
}

// Forgets what was learned about windows and applications but keeps the connection. bounds()
// returns nothing until the next elementAt().
void AtspiTree::reset()
{
    pids_.clear();
    applications_.clear();
    applicationsRead_ = false;
    frames_.clear();
    current_ = {};
}

QList<AccessibleElement> AtspiTree::children(const AccessibleElement& e)
{
    QDBusMessage reply;
    if (!call(method(e, kAccessible, QStringLiteral("GetChildren")), &reply))
        return {};
    QList<AccessibleElement> list;
    const auto arg = reply.arguments().value(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        const AccessibleElement child = readReference(arg);
        // Null references are left out, so callers need not test the list's entries.
        if (!child.isNull())
            list.append(child);
    }
    arg.endArray();
    return list;
}

QRect AtspiTree::extents(const AccessibleElement& e)
{
    QDBusMessage m = method(e, kComponent, QStringLiteral("GetExtents"));
    m << kScreenCoords;
    QDBusMessage reply;
    if (!call(m, &reply))
        return {};
    int x = 0, y = 0, w = 0, h = 0;
    const auto arg = reply.arguments().value(0).value<QDBusArgument>();
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    // A size that is zero or negative becomes an empty rectangle, so callers have one test for
    // failure and for elements without an area.
    return w > 0 && h > 0 ? QRect(x, y, w, h) : QRect();
}

// Goes down one level only; elementAt() repeats it to reach the deepest element.
AccessibleElement AtspiTree::childAtPoint(const AccessibleElement& e, QPoint accessible)
{
    QDBusMessage m = method(e, kComponent, QStringLiteral("GetAccessibleAtPoint"));
    m << accessible.x() << accessible.y() << kScreenCoords;
    QDBusMessage reply;
    if (!call(m, &reply))
        return {};
    return readReference(reply.arguments().value(0).value<QDBusArgument>());
}

quint32 AtspiTree::processId(const QString& service)
{
    if (auto it = pids_.constFind(service); it != pids_.constEnd())
        return *it;
    // Asks the bus daemon rather than the application. It goes through bus_, since the service
    // names belong to the accessibility bus.
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"),
                                                    QStringLiteral("GetConnectionUnixProcessID"));
    m << service;
    QDBusMessage reply;
    const quint32 pid = call(m, &reply) ? reply.arguments().value(0).toUInt() : 0;
    // A failure is cached as 0 as well, so an application that does not answer costs one time-out,
    // not one for each window. Zero matches no window, because frameOf() turns down a pid of 0.
    pids_.insert(service, pid);
    return pid;
}

AtspiTree::FrameMapping AtspiTree::frameOf(const TopLevelWindow& window)
{
    // A hit can also be an empty mapping, stored for a window in which no frame was found.
    if (auto it = frames_.constFind(window.info.window); it != frames_.constEnd())
        return *it;
    // Our own windows (pinned images) answer on this very thread: asking
    // them would block until the time-out.
    if (window.pid == 0 || window.pid == quint64(QCoreApplication::applicationPid()))
        return {};
    // A flag and not a test for an empty list: an empty or failed answer must not be asked for
    // again at every window.
    if (!applicationsRead_) {
        applications_ = children({QStringLiteral("org.a11y.atspi.Registry"), kRootPath});
        applicationsRead_ = true;
    }
    // The application is the one whose bus connection belongs to the
    // window's process; of its frames, the one that best lies over the window.
    FrameMapping best;
    qint64 bestError = std::numeric_limits<qint64>::max();
    for (const AccessibleElement& app : applications_) {
        if (processId(app.service) != window.pid)
            continue;
        for (const AccessibleElement& frame : children(app)) {
            const QRect ext = extents(frame);
            if (ext.isEmpty())
                continue;
            const FrameMapping candidate{frame, ext, window.client};
            // Toolkits keep either the native top-left or scale it with the
            // size; take the nearer of the two readings, then the aspect.
            const QPointF scaledOrigin = candidate.toPhysical(QPointF(0, 0));
            // The first reading compares the corners as they are, the second assumes the origin
            // was scaled too. For a client area at (200, 100) of 1600 x 1200 and extents (100, 50)
            // 800 x 600, the first gives 150, but (0, 0) maps to (0, 0), so the error is 0.
            const qint64 positionError =
                qMin(qint64((ext.topLeft() - window.client.topLeft()).manhattanLength()),
                     qint64(qAbs(scaledOrigin.x()) + qAbs(scaledOrigin.y())));
            // Zero when both shapes agree, otherwise the height difference in the frame's units.
            // Extents of 800 x 500 against 1600 x 1200 give (960000 - 800000) / 1600 = 100. qMax()
            // avoids a division by zero.
            const qint64 aspectError =
                qAbs(qint64(ext.width()) * window.client.height() - qint64(ext.height()) * window.client.width())
                / qMax(1, window.client.width());
            const qint64 error = positionError + aspectError;
            // On a tie the earlier frame stays. There is no upper limit: the nearest frame of the
            // process is taken however far off it is.
            if (error < bestError) {
                best = candidate;
                bestError = error;
            }
        }
    }
    // The mapping keeps the client rectangle of this moment, so a window that has moved or changed
    // size needs a reset() first.
    frames_.insert(window.info.window, best);
    return best;
}

AccessibleElement AtspiTree::elementAt(const TopLevelWindow& window, QPoint physical)
{
    // Set even when nothing is found, so bounds() cannot go on using the mapping of an earlier
    // window.
    current_ = frameOf(window);
    if (current_.frame.isNull() || window.client.isEmpty())
        return {};
    const QPoint accessible = current_.toAccessible(QPointF(physical) + QPointF(0.5, 0.5)).toPoint();
    AccessibleElement deepest = current_.frame;
    // The point is in screen coordinates, so the same one serves at every level. The depth limit
    // also ends a walk through elements that keep naming each other.
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const AccessibleElement child = childAtPoint(deepest, accessible);
        // Some element has no child there or answers with itself; the last one found is the
        // result, which may be the frame.
        if (child.isNull() || (child.service == deepest.service && child.path == deepest.path))
            break;
        deepest = child;
    }
    return deepest;
}

QRect AtspiTree::bounds(const AccessibleElement& e)
{
    const QRect r = extents(e);
    if (r.isEmpty() || current_.frame.isNull())
        return {};
    const QPoint topLeft = current_.toPhysical(r.topLeft()).toPoint();
    // Both corners are rounded and the size is their difference, so neighbours keep a common edge.
    // At a scale of 1.5 from origin 0, elements 0 to 5 and 5 to 10 become 0 to 8 and 8 to 15.
    const QPoint bottomRight = current_.toPhysical(QPointF(r.x() + r.width(), r.y() + r.height())).toPoint();
    // Built from a size because QRect takes a second corner as inclusive, which would add a pixel
    // each way.
    return QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
}

QString AtspiTree::name(const AccessibleElement& e)
{
    QDBusMessage reply;
    // An empty string can mean a nameless element or a failed call.
    return call(property(e, QStringLiteral("Name")), &reply) ? firstArgument(reply).toString() : QString();
}

QString AtspiTree::className(const AccessibleElement&)
{
    return {}; // AT-SPI names no widget classes
}

int AtspiTree::controlType(const AccessibleElement& e)
{
    QDBusMessage reply;
    // -1 marks a failed call; an answered role number goes through controlTypeForRole().
    if (!call(method(e, kAccessible, QStringLiteral("GetRole")), &reply))
        return -1;
    return controlTypeForRole(reply.arguments().value(0).toUInt());
}

QString AtspiTree::roleName(const AccessibleElement& e)
{
    QDBusMessage reply;
    return call(method(e, kAccessible, QStringLiteral("GetRoleName")), &reply) ? reply.arguments().value(0).toString()
                                                                                : QString();
}

AccessibleElement AtspiTree::parent(const AccessibleElement& e)
{
    QDBusMessage reply;
    if (!call(property(e, QStringLiteral("Parent")), &reply))
        return {};
    const QVariant v = firstArgument(reply);
    // The property should hold a (service, path) structure, which Qt leaves as a QDBusArgument;
    // anything else counts as no parent.
    if (!v.canConvert<QDBusArgument>())
        return {};
    const AccessibleElement p = readReference(v.value<QDBusArgument>());
    // The walk ends at the application; it is no control.
    return p.path == kRootPath ? AccessibleElement{} : p;
}

} // namespace kv::win
