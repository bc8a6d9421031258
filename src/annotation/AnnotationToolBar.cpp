/*
 * Builds the main row of an annotation tool bar from two tables and keeps its buttons in step with
 * an editor. A tool button stands for a group of kinds, is keyed by the group's first kind, and
 * brings back the member used last. Clicks go to the editor through setTool, and the editor's
 * toolChanged and styleChanged signals come back through syncTool and syncStyle, which load the
 * controls. Both rows must exist before the first syncTool, because it touches the widgets of
 * each.
 */
#include "annotation/AnnotationToolBar.h"

#include "annotation/AnnotationEditor.h"
#include "ui/IconButton.h"

#include <QBoxLayout>
#include <QFrame>
#include <QUndoStack>

namespace kv {

namespace {

struct ToolButtonSpec {
    const char* icon;
    const char* toolTip;
    // The first kind is also the key of toolGroups_ and toolButtons_, so a list must not be empty
    // and no two entries may start with the same kind.
    QList<ToolKind> kinds; // the first is selected on first use
};

const QList<ToolButtonSpec>& toolButtonSpecs()
{
    // The texts are only marked for translation here. tr() looks them up in the same context when
    // the buttons are built.
    static const QList<ToolButtonSpec> specs = {
        {"rect", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Rectangle"), {ToolKind::Rect, ToolKind::Ellipse}},
        {"arrow", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Arrow"),
         {ToolKind::Arrow, ToolKind::Line, ToolKind::DoubleArrow}},
        {"pen", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Pen"), {ToolKind::Pen}},
        {"marker", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Marker"), {ToolKind::Marker}},
        {"mosaic", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Mosaic"), {ToolKind::Mosaic, ToolKind::Blur}},
        {"text", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Text"), {ToolKind::Text}},
        {"number", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Number"), {ToolKind::Number}},
        {"eraser", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Eraser"), {ToolKind::Eraser}},
    };
    return specs;
}

struct ActionButtonSpec {
    const char* icon;
    const char* toolTip;
    AnnotationToolBar::Action action;
};

// Table order is the order in the row, independent of the enum values. The Undo and Redo entries
// must stay, since the constructor uses their buttons without a null check.
constexpr ActionButtonSpec kActionButtons[] = {
    {"scroll", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Long screenshot"), AnnotationToolBar::Scroll},
    {"undo", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Undo"), AnnotationToolBar::Undo},
    {"redo", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Redo"), AnnotationToolBar::Redo},
    {"save", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Save"), AnnotationToolBar::Save},
    {"copy", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Copy"), AnnotationToolBar::Copy},
    {"ocr", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Recognize text"), AnnotationToolBar::Ocr},
    {"pin", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Pin"), AnnotationToolBar::Pin},
    {"cancel", QT_TRANSLATE_NOOP("kv::AnnotationToolBar", "Cancel"), AnnotationToolBar::Cancel},
};

QFrame* makeSeparator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    return line;
}

} // namespace

AnnotationToolBar::AnnotationToolBar(AnnotationEditor* editor, QWidget* parent)
    : ui::FloatingToolBar(parent)
    , editor_(editor)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    buildToolRow();
    layout->addWidget(toolRow_);

    buildOptionsRow();
    optionsRow_->setPaintBackground(false);
    layout->addWidget(optionsRow_);
    // Its controls never take the keyboard focus from the host.
    optionsRow_->setFocusPolicy(Qt::NoFocus);
    // findChildren is recursive, so it also reaches the inner widgets of the combo boxes. A
    // control added to the row after this loop would keep its own focus policy.
    for (QWidget* child : optionsRow_->findChildren<QWidget*>())
        child->setFocusPolicy(Qt::NoFocus);

    connect(editor_, &AnnotationEditor::toolChanged, this, &AnnotationToolBar::syncTool);
    connect(editor_, &AnnotationEditor::styleChanged, this, &AnnotationToolBar::syncStyle);

    QUndoStack* stack = editor_->undoStack();
    QAbstractButton* undo = actionButtons_.value(Undo);
    QAbstractButton* redo = actionButtons_.value(Redo);
    // The stack's signals report changes only, so the present state has to be set by hand first.
    undo->setEnabled(stack->canUndo());
    redo->setEnabled(stack->canRedo());
    connect(stack, &QUndoStack::canUndoChanged, undo, &QWidget::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, redo, &QWidget::setEnabled);

    syncTool(editor_->tool());
    fixWidth();
    adjustSize();
}

void AnnotationToolBar::buildToolRow()
{
    toolRow_ = new QWidget(this);
    toolRow_->setObjectName(QStringLiteral("annotationToolRow"));
    toolRow_->setStyleSheet(QStringLiteral("#annotationToolRow { background: transparent; }"));
    toolRow_->setAttribute(Qt::WA_StyledBackground, false);
    auto* row = new QHBoxLayout(toolRow_);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);

    for (const ToolButtonSpec& spec : toolButtonSpecs()) {
        const ToolKind first = spec.kinds.first();
        auto* button = new ui::IconButton(QString::fromLatin1(spec.icon), tr(spec.toolTip), toolRow_);
        button->setCheckable(true);
        toolGroups_.insert(first, ToolGroup{first, spec.kinds});
        // The lambda holds the group's key, not a member. toolClicked looks up the member to
        // select at the time of the click.
        connect(button, &QAbstractButton::clicked, this, [this, first] { toolClicked(first); });
        toolButtons_.insert(first, button);
        row->addWidget(button);
    }
    toolSeparator_ = makeSeparator(toolRow_);
    row->addWidget(toolSeparator_);
    for (const ActionButtonSpec& spec : kActionButtons) {
        auto* button = new ui::IconButton(QString::fromLatin1(spec.icon), tr(spec.toolTip), toolRow_);
        const Action action = spec.action;
        connect(button, &QAbstractButton::clicked, this, [this, action] { emit actionTriggered(action); });
        actionButtons_.insert(action, button);
        row->addWidget(button);
    }
}

QWidget* AnnotationToolBar::optionsRow() const
{
    return optionsRow_;
}

// Searches the groups one by one. Line gives Arrow, the key of {Arrow, Line, DoubleArrow}; Select
// is in no group and gives None.
ToolKind AnnotationToolBar::groupOf(ToolKind kind) const
{
    for (auto it = toolGroups_.cbegin(); it != toolGroups_.cend(); ++it) {
        if (it->kinds.contains(kind))
            return it.key();
    }
    return ToolKind::None;
}

void AnnotationToolBar::toolClicked(ToolKind firstKind)
{
    // operator[] would insert an empty group for an unknown key; the clicks pass only keys that
    // buildToolRow inserted.
    const ToolGroup& group = toolGroups_[firstKind];
    // Clicking the active tool turns it off.
    if (group.kinds.contains(editor_->tool()))
        editor_->setTool(ToolKind::None);
    else
        editor_->setTool(group.kind);
    // The click toggled the button itself; the editor's state decides.
    syncTool(editor_->tool());
}

// Checks the one button whose group holds kind, or none for None and Select. setChecked does not
// emit clicked, so this never runs toolClicked again.
void AnnotationToolBar::syncTool(ToolKind kind)
{
    for (auto it = toolGroups_.begin(); it != toolGroups_.end(); ++it) {
        const bool member = it->kinds.contains(kind);
        // Remembered for the next click: after Ellipse and then Pen, the rectangle button selects
        // Ellipse again. Groups without kind keep what they had.
        if (member)
            it->kind = kind;
        toolButtons_.value(it.key())->setChecked(member);
    }
    updateOptions(kind);
    syncStyle();
    fixWidth();
    // Comes after updateOptions, because the bar's height depends on whether the options row is
    // shown.
    adjustSize();
}

void AnnotationToolBar::setVisibleActions(const QList<int>& actions)
{
    for (auto it = actionButtons_.cbegin(); it != actionButtons_.cend(); ++it)
        it.value()->setVisible(actions.contains(int(it.key())));
    fixWidth();
    adjustSize();
}

// Showing the tools again leaves the options row as it is; the next updateOptions decides about
// it.
void AnnotationToolBar::setToolsVisible(bool visible)
{
    for (QAbstractButton* button : std::as_const(toolButtons_))
        button->setVisible(visible);
    toolSeparator_->setVisible(visible);
    if (!visible)
        optionsRow_->hide();
    fixWidth();
    adjustSize();
}

void AnnotationToolBar::fixWidth()
{
    // Qt would redo the layout later, from the event loop. Doing it now makes the hint read next
    // match the buttons just shown or hidden.
    toolRow_->layout()->activate();
    const int width = toolRow_->sizeHint().width();
    optionsRow_->setFixedWidth(width);
    setFixedWidth(width);
}

} // namespace kv

#include "moc_AnnotationToolBar.cpp"
