// The program's value types can be found by name from the start.
#include "app/MetaTypes.h"

#include <QtTest>

// Calls kv::registerMetaTypes, then looks each listed type up by its string name and checks what
// Qt finds.
class TestMetaTypes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void foundByName_data();
    void foundByName();
};

void TestMetaTypes::foundByName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("hotkey action") << QByteArray("kv::HotkeyAction");
    QTest::newRow("tool kind") << QByteArray("kv::ToolKind");
    QTest::newRow("style") << QByteArray("kv::Style");
}

void TestMetaTypes::foundByName()
{
    QFETCH(QByteArray, name);
    kv::registerMetaTypes();
    const QMetaType type = QMetaType::fromName(name);
    QVERIFY2(type.isValid(), name.constData());
    // A name registered as an alias would still give a valid type, but under the aliased type's
    // own name, so the name is compared too.
    QCOMPARE(QByteArray(type.name()), name);
}

QTEST_GUILESS_MAIN(TestMetaTypes)
#include "test_metatypes.moc"
