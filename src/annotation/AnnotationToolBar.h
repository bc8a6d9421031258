#pragma once

#include "annotation/AnnotationTypes.h"
#include "ui/FloatingToolBar.h"

#include <QList>
#include <QMap>

class QAbstractButton;
class QComboBox;
class QFontComboBox;
class QFrame;

namespace kv {

class AnnotationEditor;

namespace ui {
class ColorPicker;
class IconButton;
class WidthPicker;
} // namespace ui

// The floating two-row bar of an annotation host: tool buttons, the host's
// action buttons and, below, the style options of the current tool. It
// stays in step with its editor both ways; actions only emit.
class AnnotationToolBar : public ui::FloatingToolBar {
    Q_OBJECT
public:
    enum Action { Save = 0, Copy = 1, Pin = 2, Ocr = 3, Undo = 4, Redo = 5, Cancel = 6, Scroll = 7 };
    Q_ENUM(Action)

    explicit AnnotationToolBar(AnnotationEditor* editor, QWidget* parent = nullptr);

    // Shows exactly the action buttons whose Action value is listed; their
    // order never changes.
    void setVisibleActions(const QList<int>& actions);
    // Shows or hides the tool buttons and their separator; hiding also
    // hides the options row.
    void setToolsVisible(bool visible);
    // The bar and its options row are exactly as wide as the main row.
    void fixWidth();

    // Options row: shows the controls of kind and checks its variant.
    void updateOptions(ToolKind kind);
    // Builds a style from the controls and hands it to the editor.
    void applyStyle();
    // Selects points in the size list, inserting it in order when missing.
    void selectFontSize(int points);
    // The size list's value limited to 6..200; 16 when it is not a size.
    int currentFontSize() const;

    // The main-row button of the group whose first kind is firstKind.
    QAbstractButton* toolButton(ToolKind firstKind) const { return toolButtons_.value(firstKind); }
    QAbstractButton* actionButton(Action action) const { return actionButtons_.value(action); }
    QAbstractButton* variantButton(ToolKind kind) const { return variantButtons_.value(kind); }
    QWidget* optionsRow() const;

public slots:
    void syncTool(kv::ToolKind kind);
    // Loads the editor's current style into the controls, never writing back.
    void syncStyle();

signals:
    void actionTriggered(kv::AnnotationToolBar::Action action);

private:
    struct ToolGroup {
        ToolKind kind; // selected by the next click: the member used last
        QList<ToolKind> kinds;
    };

    void buildToolRow();
    void buildOptionsRow();
    ui::IconButton* addOptionButton(const char* icon, const char* toolTip);
    void toolClicked(ToolKind firstKind);
    void variantClicked(ToolKind kind);
    void brushClicked(bool square);
    // The first kind of the group that holds kind; None when none does.
    ToolKind groupOf(ToolKind kind) const;

    AnnotationEditor* editor_;
    QMap<ToolKind, QAbstractButton*> toolButtons_;
    QMap<Action, QAbstractButton*> actionButtons_;
    QWidget* toolRow_ = nullptr;
    QFrame* toolSeparator_ = nullptr;
    ui::FloatingToolBar* optionsRow_ = nullptr;
    ui::ColorPicker* colorPicker_ = nullptr;
    ui::WidthPicker* widthPicker_ = nullptr;
    QMap<ToolKind, QAbstractButton*> variantButtons_;
    QAbstractButton* fillButton_ = nullptr;
    QAbstractButton* roundBrushButton_ = nullptr;
    QAbstractButton* squareBrushButton_ = nullptr;
    QAbstractButton* boldButton_ = nullptr;
    QAbstractButton* italicButton_ = nullptr;
    QAbstractButton* underlineButton_ = nullptr;
    QFontComboBox* fontList_ = nullptr;
    QComboBox* sizeList_ = nullptr;
    QMap<ToolKind, ToolGroup> toolGroups_;
    bool syncing_ = false;
};

} // namespace kv
