// The built program reading text off the screen with its built-in engine and
// installed models: a window showing known text is snipped with the OCR
// hotkey and Ctrl+T, or its picture is pinned and read from there. The
// dialog's text is copied out with the keyboard, as a user would, and read
// back from the clipboard.
#include "ProgramFixture.h"

#include <QFont>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace kv::test;

namespace {

constexpr int kWaitMs = kProgramWaitMs;
const QStringList kLines{QStringLiteral("HELLO KORVANE 2026"), QStringLiteral("Recognized from a snip")};

// "Another program" showing two lines of large text, black on white.
class TextWindow : public QWidget {
public:
    explicit TextWindow(const QRect& geometry)
    {
        setGeometry(geometry);
        setFixedSize(geometry.size());
        setWindowFlag(Qt::FramelessWindowHint);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(40);
        p.setFont(f);
        p.setPen(Qt::black);
        for (int i = 0; i < kLines.size(); ++i)
            p.drawText(QPoint(40, 80 + i * 70), kLines[i]);
    }
};

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(kWaitMs);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The X window ids of the visible windows with exactly this title.
QStringList windowsNamed(const QString& title)
{
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^%1$").arg(title)})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString clipboardText()
{
    return run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
}

} // namespace

class OcrEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TextWindow> window_;
    std::unique_ptr<Program> korvane_;
    int recognitions_ = 0;

    // The part of the window a snip takes, on the screen.
    QRect textArea() const { return window_->geometry().adjusted(10, 10, -10, -10); }

    void snipTextArea()
    {
        QVERIFY(korvane_->waitForLog(QStringLiteral("ready: "), ++snips_));
        const QRect area = textArea();
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(area.left()), QString::number(area.top())}));
        QVERIFY(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(area.center().x()),
                         QString::number(area.center().y())}));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(area.right()), QString::number(area.bottom())}));
        QVERIFY(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    }

    // Waits for the recognition to end, then copies the dialog's text with
    // Ctrl+A, Ctrl+C in its text box and closes it with Escape.
    void readDialogText(QString& text)
    {
        QVERIFY2(korvane_->waitForLog(QStringLiteral("[ocr.rapid] "), ++recognitions_), qPrintable(korvane_->log()));
        QStringList ids;
        QTRY_VERIFY_WITH_TIMEOUT((ids = windowsNamed(QStringLiteral("Recognized text"))).size() == 1, kWaitMs);
        const QString id = ids.first();
        // The text box is the dialog's first widget, so it has the focus.
        QTRY_VERIFY_WITH_TIMEOUT(
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}) &&
                xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}) &&
                (text = clipboardText()).contains(QLatin1Char('\n')),
            kWaitMs);
        (void)xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("Recognized text")).isEmpty(), kWaitMs);
    }

    int snips_ = 0;

private Q_SLOTS:
    void initTestCase()
    {
        window_ = std::make_unique<TextWindow>(QRect(200, 150, 720, 240));
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // F4 recognises text.
        korvane_ = std::make_unique<Program>(QVariantMap{{QStringLiteral("Hotkey/ocr"), QStringLiteral("16777267, 0")}});
        QVERIFY2(korvane_->waitForLog(QStringLiteral("Parsing command arguments")), qPrintable(korvane_->log()));
        QVERIFY(korvane_->log().contains(QStringLiteral("Hotkey Recognize text = F4 (registered)")));
    }

    void cleanupTestCase() { korvane_.reset(); }

    void hotkeySnipThenCtrlT()
    {
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F4")}));
        snipTextArea();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")}));
        QVERIFY(korvane_->waitForLog(QStringLiteral("destination: 3")));
        QString text;
        readDialogText(text);
        QCOMPARE(text, kLines.join(QLatin1Char('\n')));
    }

    void pinnedImageCtrlT()
    {
        // The snipped part of the window pinned from the command line, then
        // read with Ctrl+T on the pinned image.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("text.png"));
        QVERIFY(window_->grab(textArea().translated(-window_->pos())).save(path));
        QVERIFY(korvane_->forward({QStringLiteral("paste"), QStringLiteral("--files"), path}));
        QStringList pinned;
        QTRY_VERIFY2_WITH_TIMEOUT(!(pinned = windowsNamed(QStringLiteral("Korvane .*"))).isEmpty(),
                                  qPrintable(korvane_->log().right(900)), kWaitMs);
        QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), pinned.first()}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")}));
        QString text;
        readDialogText(text);
        QCOMPARE(text, kLines.join(QLatin1Char('\n')));
    }
};

QTEST_MAIN(OcrEndToEndTest)
#include "test_ocr_e2e.moc"
