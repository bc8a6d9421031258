// The undo commands and who owns an item: the scene while it is in it,
// else the one command that took it out. Built once more under
// AddressSanitizer, where a double delete or a leak fails the run.

#include "SceneFixture.h"

#include "annotation/AnnotationCommands.h"
#include "annotation/AnnotationEditor.h"
#include "annotation/ShapeItems.h"

#include <QUndoStack>
#include <QtTest>

#include <memory>

using namespace kv;
using kv::test::sceneOn;
using kv::test::solidPicture;

namespace {

// A rectangle that counts how often it is destroyed.
class CountedRect : public RectItem {
public:
    static inline int deaths = 0;
    explicit CountedRect(const QRectF& r = QRectF(10, 10, 20, 20))
        : RectItem(ToolKind::Rect)
    {
        setRect(r);
    }
    ~CountedRect() override { ++deaths; }
};

QString translated(const char* text)
{
    return QCoreApplication::translate("kv::AnnotationCommand", text);
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { CountedRect::deaths = 0; }
    void texts();
    void undoneAddDiesWhenDiscarded();
    void addOfAnItemOutsideTheScene();
    void removeKeepsTheSameObject();
    void commandsNeverClaimAnItemTheyDidNotTakeOut();
    void repeatedCallsChangeNothing();
    void nullItemDoesNothing();
    void macroMovesBackInOneStep();
    void modifyOfPositionOnly();
    void editorClearDeletesUndoneAddOnce();
};

void TestCommands::texts()
{
    auto scene = sceneOn(solidPicture(50, 50, Qt::white));
    auto* item = new CountedRect;
    scene->addItem(item);
    QCOMPARE(AddItemCommand(scene.get(), item).text(), QStringLiteral("Add annotation"));
    QCOMPARE(RemoveItemCommand(scene.get(), item).text(), QStringLiteral("Delete annotation"));
    QCOMPARE(ModifyItemCommand(item, {}, {}).text(), QStringLiteral("Change annotation"));
    QCOMPARE(CountedRect::deaths, 0);
}

void TestCommands::undoneAddDiesWhenDiscarded()
{
    auto scene = sceneOn(solidPicture(50, 50, Qt::white));
    QUndoStack stack;
    auto* a = new CountedRect;
    scene->addItem(a);
    stack.push(new AddItemCommand(scene.get(), a));
    QCOMPARE(a->scene(), scene.get()); // the push's redo changed nothing
    stack.undo();
    QVERIFY(!a->scene());
    QCOMPARE(CountedRect::deaths, 0);

    // Drawing B discards the undone add, and A with it.
    auto* b = new CountedRect;
    scene->addItem(b);
    stack.push(new AddItemCommand(scene.get(), b));
    QCOMPARE(CountedRect::deaths, 1);
    QCOMPARE(scene->annotationItems(), QList<QGraphicsItem*>{b});

    stack.clear();
    QCOMPARE(CountedRect::deaths, 1); // B belongs to the scene
    scene.reset();
    QCOMPARE(CountedRect::deaths, 2);
}

void TestCommands::addOfAnItemOutsideTheScene()
{
    auto scene = sceneOn(solidPicture(50, 50, Qt::white));
    {
        // Never pushed: the command was handed the item and deletes it.
        AddItemCommand never(scene.get(), new CountedRect);
    }
    QCOMPARE(CountedRect::deaths, 1);

    QUndoStack stack;
    auto* item = new CountedRect;
    stack.push(new AddItemCommand(scene.get(), item));
    QCOMPARE(item->scene(), scene.get());
    stack.clear();
    QCOMPARE(CountedRect::deaths, 1);
    QCOMPARE(item->scene(), scene.get());

    // An item of another scene is not the command's to take or delete.
    auto otherScene = sceneOn(solidPicture(50, 50, Qt::white));
    auto* foreign = new CountedRect;
    otherScene->addItem(foreign);
    {
        AddItemCommand add(scene.get(), foreign);
        add.redo();
        add.undo();
    }
    QCOMPARE(foreign->scene(), otherScene.get());
    QCOMPARE(CountedRect::deaths, 1);
}

void TestCommands::removeKeepsTheSameObject()
{
    auto scene = sceneOn(solidPicture(50, 50, Qt::white));
    QUndoStack stack;
    auto* item = new CountedRect;
    auto* other1 = new CountedRect;
    auto* other2 = new CountedRect;
    scene->addItem(item);
    scene->addItem(other1);
    scene->addItem(other2);

    stack.push(new RemoveItemCommand(scene.get(), item));
    QVERIFY(!item->scene());
    stack.undo();
    QCOMPARE(item->scene(), scene.get());
    // Added back on top of the others.
    QCOMPARE(scene->annotationItems().last(), item);
    stack.redo();
    QVERIFY(!item->scene());
    QCOMPARE(scene->annotationItems().size(), 2);
    QCOMPARE(CountedRect::deaths, 0);

    // The done remove owns it.
    stack.clear();
    QCOMPARE(CountedRect::deaths, 1);
    scene.reset();
    QCOMPARE(CountedRect::deaths, 3);
}

void TestCommands::commandsNeverClaimAnItemTheyDidNotTakeOut()
{
    // An undone add holds the item; a remove of the same item then finds it
    // already outside the scene. If it claimed the item too, both commands
    // would delete it.
    auto scene = sceneOn(solidPicture(50, 50, Qt::white));
    auto* item = new CountedRect;
    scene->addItem(item);
    auto add = std::make_unique<AddItemCommand>(scene.get(), item);
    add->undo();
    auto remove = std::make_unique<RemoveItemCommand>(scene.get(), item);
    remove->redo();
    remove->undo(); // not its item to put back
    QVERIFY(!item->scene());
    remove.reset();
    QCOMPARE(CountedRect::deaths, 0);
    add.reset();
    QCOMPARE(CountedRect::deaths, 1);

    // The same with the roles swapped: a done remove holds the item and an
    // undo of an older add must not take it.
    auto* second = new CountedRect;
    scene->addItem(second);
    auto olderAdd = std::make_unique<AddItemCommand>(scene.get(), second);
    auto rem = std::make_unique<RemoveItemCommand>(scene.get(), second);
    rem->redo();
    olderAdd->undo();
    olderAdd->redo(); // it does not hold the item, so it cannot add it
    QVERIFY(!second->scene());
    olderAdd.reset();
    QCOMPARE(CountedRect::deaths, 1);
    rem.reset();
    QCOMPARE(CountedRect::deaths, 2);
}

void TestCommands::repeatedCallsChangeNothing()
{
    auto scene = sceneOn(solidPicture(50, 50, Qt::white));
    auto* item = new CountedRect;
    scene->addItem(item);
    auto* top = new CountedRect;
    scene->addItem(top);
    RemoveItemCommand remove(scene.get(), item);
    remove.undo(); // in the scene already: stays where it is in the stack
    QCOMPARE(scene->annotationItems().first(), item);
    remove.redo();
    remove.redo();
    QVERIFY(!item->scene());
    remove.undo();
    remove.undo();
    QCOMPARE(item->scene(), scene.get());
    QCOMPARE(scene->annotationItems().size(), 2);
    QCOMPARE(CountedRect::deaths, 0);
}

void TestCommands::nullItemDoesNothing()
{
    auto scene = sceneOn(solidPicture(50, 50, Qt::white));
    QUndoStack stack;
    stack.push(new AddItemCommand(scene.get(), nullptr));
    stack.push(new RemoveItemCommand(scene.get(), nullptr));
    stack.push(new ModifyItemCommand(nullptr, QJsonObject{{"pos", QJsonArray{1, 1}}}, {}));
    stack.undo();
    stack.undo();
    stack.undo();
    stack.redo();
    QVERIFY(scene->annotationItems().isEmpty());
}

void TestCommands::macroMovesBackInOneStep()
{
    auto scene = sceneOn(solidPicture(200, 200, Qt::white));
    QUndoStack stack;
    QList<CountedRect*> items;
    QList<QJsonObject> before;
    for (int i = 0; i < 3; ++i) {
        items.append(new CountedRect(QRectF(10 * i, 10, 20, 20)));
        scene->addItem(items.last());
        before.append(items.last()->toJson());
    }
    // The select tool moves them first, then records the move.
    stack.beginMacro(translated("Move annotations"));
    for (int i = 0; i < 3; ++i) {
        items[i]->setPos(40 + i, 50);
        stack.push(new ModifyItemCommand(items[i], before[i], items[i]->toJson()));
    }
    stack.endMacro();
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.undoText(), QStringLiteral("Move annotations"));

    stack.undo();
    for (CountedRect* item : items)
        QCOMPARE(item->pos(), QPointF(0, 0));
    stack.redo();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(items[i]->pos(), QPointF(40 + i, 50));
    QCOMPARE(CountedRect::deaths, 0);
}

void TestCommands::modifyOfPositionOnly()
{
    auto scene = sceneOn(solidPicture(200, 200, Qt::white));
    auto* item = new CountedRect(QRectF(5, 6, 70, 80));
    Style style;
    style.color = Qt::blue;
    style.width = 9;
    style.filled = true;
    item->setStyle(style);
    scene->addItem(item);
    const QJsonObject before = item->toJson();
    QJsonObject after = before;
    after.insert("pos", QJsonArray{30, -4});

    ModifyItemCommand modify(item, before, after);
    modify.redo();
    QCOMPARE(item->pos(), QPointF(30, -4));
    QCOMPARE(item->rect(), QRectF(5, 6, 70, 80));
    QCOMPARE(item->style(), style);
    modify.undo();
    QCOMPARE(item->toJson(), before);
}

void TestCommands::editorClearDeletesUndoneAddOnce()
{
    auto scene = sceneOn(solidPicture(100, 100, Qt::white));
    {
        AnnotationEditor editor(scene.get());
        auto* kept = new CountedRect;
        scene->addItem(kept);
        editor.undoStack()->push(new AddItemCommand(scene.get(), kept));
        auto* undone = new CountedRect;
        scene->addItem(undone);
        editor.undoStack()->push(new AddItemCommand(scene.get(), undone));
        editor.undo();
        QVERIFY(!undone->scene());

        editor.clear();
        QCOMPARE(CountedRect::deaths, 2);
        QVERIFY(scene->annotationItems().isEmpty());
        QCOMPARE(editor.undoStack()->count(), 0);
    }
    scene.reset();
    QCOMPARE(CountedRect::deaths, 2);
}

QTEST_MAIN(TestCommands)
#include "test_commands.moc"
