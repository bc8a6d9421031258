#include "core/Config.h"
#include "settings/SettingsDialog.h"

#include <QFontDatabase>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace kv;

// The fonts read ahead on a pool thread at the program's first idle turn,
// in a process that has not touched them yet: a dialog opened while the
// read is under way shows with the interface font, and later text finds the
// database filled.
class TestReadAhead : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dialogOpensWhileFontsAreRead()
    {
        QTemporaryDir dir;
        Config config(dir.filePath(QStringLiteral("config.ini")));
        QFuture<void> ahead = SettingsDialog::readAhead();
        SettingsDialog dialog(&config, nullptr, nullptr);
        dialog.showPage(QStringLiteral("general"));
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(QTest::qWaitFor([&] { return ahead.isFinished(); }, 60000));

        QVERIFY(!QFontDatabase::families().isEmpty());
        const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
        QVERIFY(!labels.isEmpty());
        QCOMPARE(QFontInfo(labels.first()->font()).family(), QFontInfo(QApplication::font()).family());
        QVERIFY(labels.first()->sizeHint().height() > 0);
    }
};

QTEST_MAIN(TestReadAhead)
#include "test_read_ahead.moc"
