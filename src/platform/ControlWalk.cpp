#include "platform/ControlWalk.h"

#include "core/Log.h"

#include <QElapsedTimer>
#include <QHash>

#include <array>

namespace kv::win {

QString controlTypeName(int id)
{
    static const std::array<const char*, 39> names = {
        "Button",    "Calendar",  "CheckBox",   "ComboBox",    "Edit",       "Hyperlink",   "Image",
        "ListItem",  "List",      "Menu",       "MenuBar",     "MenuItem",   "ProgressBar", "RadioButton",
        "ScrollBar", "Slider",    "Spinner",    "StatusBar",   "Tab",        "TabItem",     "Text",
        "ToolBar",   "ToolTip",   "Tree",       "TreeItem",    "Custom",     "Group",       "Thumb",
        "DataGrid",  "DataItem",  "Document",   "SplitButton", "Window",     "Pane",        "Header",
        "HeaderItem", "Table",    "TitleBar",   "Separator"};
    const int index = id - 50000;
    if (index >= 0 && index < int(names.size()))
        return QString::fromLatin1(names[size_t(index)]);
    return QStringLiteral("UIA%1").arg(id);
}

int controlTypeForRole(quint32 role)
{
    // AT-SPI role numbers (AtspiRole) to the nearest control type.
    static const QHash<quint32, int> map = {
        {43, 50000},  // push button
        {62, 50000},  // toggle button
        {129, 50031}, // push button menu
        {5, 50001},   // calendar
        {7, 50002},   // check box
        {11, 50003},  // combo box
        {79, 50004},  // entry
        {40, 50004},  // password text
        {61, 50004},  // text
        {88, 50005},  // link
        {26, 50006},  // icon
        {27, 50006},  // image
        {32, 50007},  // list item
        {31, 50008},  // list
        {98, 50008},  // list box
        {33, 50009},  // menu
        {41, 50009},  // popup menu
        {34, 50010},  // menu bar
        {35, 50011},  // menu item
        {8, 50011},   // check menu item
        {45, 50011},  // radio menu item
        {42, 50012},  // progress bar
        {103, 50012}, // level bar
        {44, 50013},  // radio button
        {48, 50014},  // scroll bar
        {51, 50015},  // slider
        {52, 50016},  // spin button
        {54, 50017},  // status bar
        {38, 50018},  // page tab list
        {37, 50019},  // page tab
        {29, 50020},  // label
        {116, 50020}, // static
        {63, 50021},  // tool bar
        {64, 50022},  // tool tip
        {65, 50023},  // tree
        {66, 50023},  // tree table
        {91, 50024},  // tree item
        {99, 50026},  // grouping
        {55, 50036},  // table
        {56, 50029},  // table cell
        {82, 50030},  // document frame
        {94, 50030},  // document text
        {95, 50030},  // document web
        {23, 50032},  // frame
        {16, 50032},  // dialog
        {69, 50032},  // window
        {20, 50033},  // filler (a plain container)
        {39, 50033},  // panel
        {49, 50033},  // scroll pane
        {53, 50033},  // split pane
        {71, 50034},  // header
        {10, 50035},  // column header
        {57, 50035},  // table column header
        {104, 50037}, // title bar
        {50, 50038},  // separator
    };
    return map.value(role, -1);
}

namespace {

bool qualifies(const QRect& r, const QRect& window, QPoint p)
{
    return !r.isEmpty() && r.width() >= 16 && r.height() >= 16
        && (r.width() < window.width() || r.height() < window.height()) && r.contains(p);
}

QString classOf(IAccessibilityTree& tree, const AccessibleElement& e)
{
    const QString className = tree.className(e);
    if (!className.isEmpty())
        return className;
    const int type = tree.controlType(e);
    return type >= 0 ? controlTypeName(type) : tree.roleName(e);
}

} // namespace

std::optional<WindowInfo> findControl(IAccessibilityTree& tree, const TopLevelWindow& window, QPoint physical,
                                      QSet<NativeWindow>& slowWindows)
{
    const QRect& frame = window.info.rect;
    if (frame.isEmpty() || slowWindows.contains(window.info.window))
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    AccessibleElement e = tree.elementAt(window, physical);
    const qint64 ms = clock.elapsed();
    if (ms > kSlowLookupMs) {
        slowWindows.insert(window.info.window);
        logInfo("platform", QStringLiteral("AT-SPI skipped for window 0x%1: GetAccessibleAtPoint took %2 ms")
                                .arg(window.info.window, 0, 16)
                                .arg(ms));
    }
    for (int i = 0; i < kMaxWalk && !e.isNull(); ++i) {
        const QRect r = tree.bounds(e);
        if (qualifies(r, frame, physical)) {
            const QRect clipped = r.intersected(frame);
            if (!clipped.isEmpty() && clipped.contains(physical))
                return WindowInfo{window.info.window, tree.name(e), classOf(tree, e), clipped, true};
        } else if (!r.isEmpty() && r.width() >= frame.width() && r.height() >= frame.height()) {
            return std::nullopt;
        }
        e = tree.parent(e);
    }
    return std::nullopt;
}

} // namespace kv::win
