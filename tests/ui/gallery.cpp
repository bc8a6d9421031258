// Shows every widget of the UI kit, and the style sheet on Qt's own
// widgets, in one window:
//   ui_gallery [--theme dark|light] [--shot file.png]
// With --shot the window is grabbed into the file and the program ends.
#include "ui/ColorPicker.h"
#include "ui/FloatingToolBar.h"
#include "ui/HotkeyEdit.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/PixelAlignedEffect.h"
#include "ui/Theme.h"
#include "ui/WidthPicker.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace kv::ui;

namespace {

// The monochrome icons of the resource set; the style sheet's marks and
// the two-coloured tray icon are shown elsewhere.
QStringList iconNames()
{
    QStringList names;
    // Listing the resource directory means a newly added icon turns up in the gallery without a
    // change here.
    for (const QString& file : QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")})) {
        // Drops the four characters of ".svg": "rect.svg" becomes "rect", the name IconButton
        // takes.
        const QString name = file.chopped(4);
        if (!QStringList{"check", "dot", "chevron-down", "chevron-down-dark", "tray"}.contains(name))
            names << name;
    }
    return names;
}

// A busy stand-in for a captured desktop, so the translucent bars show
// what they float over.
class FakeCapture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Runs from light to dark across the diagonal, with a thin line every 24 pixels, so a
    // translucent bar above it has both changing brightness and sharp edges behind it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(250, 250, 250));
        g.setColorAt(0.5, QColor(90, 140, 200));
        g.setColorAt(1, QColor(20, 20, 20));
        p.fillRect(rect(), g);
        p.setPen(QPen(QColor(0, 0, 0, 90), 1));
        for (int x = 0; x < width(); x += 24)
            p.drawLine(x, 0, x, height());
    }
};

// Lays the icons out 17 to a row: index 20 lands in row 1, column 3. The box is returned without a
// parent; the layout in main() gives it one, and with it an owner.
QWidget* iconGrid()
{
    auto* box = new QGroupBox(QStringLiteral("Icons (kv::icons::svg, icon colour)"));
    auto* grid = new QGridLayout(box);
    grid->setSpacing(2);
    const QStringList names = iconNames();
    for (int i = 0; i < names.size(); ++i)
        grid->addWidget(new IconButton(names[i], names[i]), i / 17, i % 17);
    auto* untinted = new QLabel;
    // The invalid QColor asks for the icon in its own colours instead of a tint.
    untinted->setPixmap(kv::icons::svg("tray", QColor()).pixmap(QSize(32, 32)));
    untinted->setToolTip("tray (untinted)");
    // names.size() is the first index after the loop's last one, so the tray icon takes the next
    // free cell, on a new row if the last is full.
    grid->addWidget(untinted, names.size() / 17, names.size() % 17);
    return box;
}

// Puts one button into each state without a user. The order of the make() calls must follow the
// order of states in the title, the only label that tells them apart.
QWidget* buttonStates()
{
    auto* box = new QGroupBox(QStringLiteral("IconButton: normal, hover, checked, checked+hover, pressed, disabled, focus"));
    auto* row = new QHBoxLayout(box);
    const auto make = [row](const QString& icon) {
        auto* b = new IconButton(icon, icon);
        row->addWidget(b);
        return b;
    };
    make("rect");
    auto* hover = make("ellipse");
    // Hover is faked by sending an enter event by hand. sendEvent delivers it before returning, so
    // one event on the stack can serve both hovered buttons.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(hover, &enter);
    auto* checked = make("arrow");
    // Has to come before setChecked, which does nothing on a button that is not checkable.
    checked->setCheckable(true);
    checked->setChecked(true);
    auto* checkedHover = make("pen");
    checkedHover->setCheckable(true);
    checkedHover->setChecked(true);
    QApplication::sendEvent(checkedHover, &enter);
    // setDown gives the pressed look without a click, and it stays, since no release follows.
    make("marker")->setDown(true);
    make("mosaic")->setEnabled(false);
    auto* focused = make("text");
    // The zero timer waits for the event loop, which starts after main() has shown the window. The
    // Tab reason makes it count as keyboard focus, for which a focus ring is meant.
    QTimer::singleShot(0, focused, [focused] { focused->setFocus(Qt::TabFocusReason); });
    row->addStretch();
    return box;
}

// The bars are plain children of the canvas, placed by hand and not by a layout, so they lie over
// its painting as they would over a capture.
QWidget* floatingBars()
{
    auto* canvas = new FakeCapture;
    // The canvas has no layout to derive a size from; without a minimum the column could squeeze
    // it until the bars are cut off.
    canvas->setMinimumSize(640, 150);
    auto* tools = new FloatingToolBar(canvas);
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(4, 4, 4, 4);
    toolRow->setSpacing(2);
    for (const char* name : {"rect", "arrow", "pen", "marker", "mosaic", "text", "number", "eraser"}) {
        auto* b = new IconButton(name, name);
        b->setCheckable(true);
        // Checks just the arrow, so the row shows one selected tool among unselected ones.
        b->setChecked(QLatin1String(name) == QLatin1String("arrow"));
        toolRow->addWidget(b);
    }
    for (const char* name : {"scroll", "undo", "redo", "save", "copy", "ocr", "pin", "cancel"})
        toolRow->addWidget(new IconButton(name, name));
    // No layout manages the bar itself, so it must be told to take the size its buttons need,
    // after they have been added.
    tools->adjustSize();
    tools->move(10, 10);
    // The widget takes ownership of the effect. Only this bar gets one; the options bar below is
    // drawn without.
    tools->setGraphicsEffect(new PixelAlignedEffect(tools));

    auto* options = new FloatingToolBar(canvas);
    auto* optionRow = new QHBoxLayout(options);
    optionRow->setContentsMargins(4, 4, 4, 4);
    optionRow->addWidget(new ColorPicker);
    optionRow->addWidget(new WidthPicker);
    options->adjustSize();
    options->move(10, 60);
    return canvas;
}

QWidget* editors()
{
    auto* box = new QGroupBox(QStringLiteral("HotkeyEdit, and Qt widgets under the style sheet"));
    auto* grid = new QGridLayout(box);
    auto* empty = new HotkeyEdit;
    auto* set = new HotkeyEdit;
    // One editor stays empty and this one is filled, to show both looks side by side.
    set->setSequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    grid->addWidget(empty, 0, 0);
    grid->addWidget(set, 0, 1);
    auto* line = new QLineEdit(QStringLiteral("Line edit"));
    grid->addWidget(line, 0, 2);

    auto* push = new QPushButton(QStringLiteral("Button"));
    auto* def = new QPushButton(QStringLiteral("Default"));
    def->setDefault(true);
    auto* off = new QPushButton(QStringLiteral("Disabled"));
    off->setEnabled(false);
    grid->addWidget(push, 1, 0);
    grid->addWidget(def, 1, 1);
    grid->addWidget(off, 1, 2);

    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("Dark"), QStringLiteral("Light"), QStringLiteral("System")});
    auto* spin = new QSpinBox;
    spin->setValue(42);
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setValue(40);
    grid->addWidget(combo, 2, 0);
    grid->addWidget(spin, 2, 1);
    grid->addWidget(slider, 2, 2);

    auto* checks = new QHBoxLayout;
    auto* on = new QCheckBox(QStringLiteral("Checked"));
    on->setChecked(true);
    checks->addWidget(on);
    checks->addWidget(new QCheckBox(QStringLiteral("Unchecked")));
    auto* radio = new QRadioButton(QStringLiteral("Radio"));
    radio->setChecked(true);
    // Radio buttons with the same parent exclude each other, so choosing "Other" clears this one.
    checks->addWidget(radio);
    checks->addWidget(new QRadioButton(QStringLiteral("Other")));
    // Spans the three columns used by the rows above.
    grid->addLayout(checks, 3, 0, 1, 3);

    auto* tabs = new QTabWidget;
    auto* list = new QListWidget;
    list->setAlternatingRowColors(true);
    for (int i = 0; i < 12; ++i)
        list->addItem(QStringLiteral("History entry %1").arg(i + 1));
    list->setCurrentRow(1);
    // Twelve entries cannot fit into 90 pixels, so the list also shows its styled scroll bar.
    list->setMaximumHeight(90);
    tabs->addTab(list, QStringLiteral("General"));
    tabs->addTab(new QLabel(QStringLiteral("Second page")), QStringLiteral("Control"));
    tabs->addTab(new QLabel(QStringLiteral("Third page")), QStringLiteral("About"));
    grid->addWidget(tabs, 4, 0, 1, 3);
    return box;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"theme", "dark or light", "name", "dark"});
    parser.addOption({"shot", "grab the window into this PNG and quit", "file"});
    parser.process(app);

    // The theme is set first because currentQss() is asked for the current theme's sheet; both
    // come before the widgets are built, so these start out in the right look.
    kv::theme::setCurrent(kv::theme::parseTheme(parser.value("theme")));
    app.setStyleSheet(kv::theme::currentQss());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Korvane UI kit"));
    auto* column = new QVBoxLayout(&window);
    // Switches the theme the way the application does, so the icons'
    // reload on the style change can be watched.
    auto* light = new QCheckBox(QStringLiteral("Light theme"));
    // Set before the signal is connected, so showing the starting theme does not apply the style
    // sheet a second time.
    light->setChecked(kv::theme::current() == kv::theme::Mode::Light);
    QObject::connect(light, &QCheckBox::toggled, &app, [&app](bool on) {
        kv::theme::setCurrent(on ? kv::theme::Mode::Light : kv::theme::Mode::Dark);
        app.setStyleSheet(kv::theme::currentQss());
    });
    column->addWidget(light);
    column->addWidget(iconGrid());
    column->addWidget(buttonStates());
    column->addWidget(floatingBars());
    column->addWidget(editors());
    window.show();
    window.activateWindow(); // so the focus ring of the last button shows

    if (parser.isSet("shot")) {
        const QString file = parser.value("shot");
        // The 300 ms give the window time to appear and paint, and let the zero timer that sets
        // the focus run first. The file name is captured by value because the local string is gone
        // by the time this runs.
        QTimer::singleShot(300, &window, [&window, file] {
            const bool ok = window.grab().save(file);
            // Ends app.exec() below with this code, so a calling script sees 1 when the picture
            // could not be saved.
            QCoreApplication::exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
