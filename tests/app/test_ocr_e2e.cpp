// The built program reading text off the screen with its built-in engine and
// installed models: a window showing known text is snipped with the OCR
// hotkey and Ctrl+T, or its picture is pinned and read from there, and the
// text is translated through a loopback server. The dialog's texts are
// copied out with the keyboard, as a user would, and read back from the
// clipboard.
#include "FakeHttpServer.h"
#include "ExternalTool.h"
#include "KorvaneProcess.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QPainter>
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

// The X window ids of the visible windows with exactly this title.
QStringList windowsNamed(const QString& title)
{
    return xdoSearchVisible(QStringLiteral("^%1$").arg(title));
}

} // namespace

class OcrEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TextWindow> window_;
    std::unique_ptr<KorvaneProcess> korvane_;
    FakeHttpServer google_;
    int recognitions_ = 0;

    // The part of the window a snip takes, on the screen.
    QRect textArea() const { return window_->geometry().adjusted(10, 10, -10, -10); }

    // The screen shows the window again where closed windows were: without a
    // compositor the uncovered area is garbage until the window repaints.
    void waitForWindowOnScreen()
    {
        window_->repaint();
        const QRect area = textArea();
        const QImage expected = window_->grab(area.translated(-window_->pos())).toImage().convertToFormat(QImage::Format_RGB888);
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::primaryScreen()
                                         ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                         .toImage()
                                         .convertToFormat(QImage::Format_RGB888) == expected,
                                 kWaitMs);
    }

    void snipTextArea()
    {
        QVERIFY(korvane_->waitForLog(QStringLiteral("ready: "), ++snips_));
        QVERIFY(korvane_->waitForOverlayWindow());
        const QRect area = textArea();
        QVERIFY(overlayDrag(area.topLeft(), area.bottomRight()));
    }

    // Waits for the recognition to end, then copies the dialog's text with
    // Ctrl+A, Ctrl+C in its text box, where the focus stays.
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
    }

    int dialogHeight() const
    {
        const QStringList ids = windowsNamed(QStringLiteral("Recognized text"));
        if (ids.size() != 1)
            return 0;
        return xdoWindowGeometry(ids.first()).height();
    }

    void closeDialog()
    {
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("Recognized text")).isEmpty(), kWaitMs);
    }

    // True when no window of that title is left; otherwise Escape goes to
    // one of them.
    bool closeOneOf(const QString& title)
    {
        const QStringList ids = windowsNamed(title);
        if (ids.isEmpty())
            return true;
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), ids.first()});
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        return false;
    }

    int snips_ = 0;

private Q_SLOTS:
    void initTestCase()
    {
        for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            qunsetenv(v);
        QVERIFY(google_.listen());
        qputenv("KV_TRANSLATE_GOOGLE_URL", google_.url().toUtf8());
        window_ = std::make_unique<TextWindow>(QRect(200, 150, 720, 240));
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // F4 recognises text.
        korvane_ = std::make_unique<KorvaneProcess>(QVariantMap{{QStringLiteral("Hotkey/ocr"), QStringLiteral("16777267, 0")}});
        QVERIFY2(korvane_->waitForLog(QStringLiteral("Parsing command arguments")), qPrintable(korvane_->log()));
        QVERIFY(korvane_->log().contains(QStringLiteral("Hotkey Recognize text = F4 (registered)")));
    }

    // A case that failed half-way leaves its dialog, pinned image or snip
    // overlay open, and the next case would wait on them until the test's
    // time-out: close whatever is left, and count the log lines anew.
    void cleanup()
    {
        const QString leftOpen = QStringLiteral("(Recognized text|Text recognition failed|Korvane( .*)?)");
        QTRY_VERIFY_WITH_TIMEOUT(closeOneOf(leftOpen), kWaitMs);
        snips_ = int(korvane_->log().count(QStringLiteral("ready: ")));
        recognitions_ = int(korvane_->log().count(QStringLiteral("[ocr.rapid] ")));
    }

    void cleanupTestCase() { korvane_.reset(); }

    void hotkeySnipThenCtrlT()
    {
        waitForWindowOnScreen();
        // Nothing asked for a recognition yet: the models are not read.
        QVERIFY(!korvane_->log().contains(QStringLiteral("OCR models read ahead")));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F4")}));
        snipTextArea();
        // The overlay has the focus: the models are read before any Ctrl+T.
        QVERIFY2(korvane_->waitForLog(QStringLiteral("OCR models read ahead in ")), qPrintable(korvane_->log()));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")}));
        QVERIFY(korvane_->waitForLog(QStringLiteral("destination: 3")));
        QString text;
        readDialogText(text);
        QCOMPARE(text, kLines.join(QLatin1Char('\n')));
        closeDialog();
    }

    // Return in the text box, where the focus is, copies all the text and
    // closes the dialog; it does not edit the text.
    void returnCopiesAllAndCloses()
    {
        waitForWindowOnScreen();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F4")}));
        snipTextArea();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")}));
        QString text;
        readDialogText(text); // the final text is in, and all of it is selected
        QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), QStringLiteral("stale"), kWaitMs);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("Recognized text")).isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), kLines.join(QLatin1Char('\n')), kWaitMs);
    }

    void pinnedImageCtrlT()
    {
        // The snipped part of the window pinned from the command line, then
        // read with Ctrl+T on the pinned image.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("text.png"));
        QVERIFY(window_->grab(textArea().translated(-window_->pos())).save(path));
        QCOMPARE(korvane_->forward({QStringLiteral("paste"), QStringLiteral("--files"), path}), 0);
        QStringList pinned;
        QTRY_VERIFY2_WITH_TIMEOUT(!(pinned = windowsNamed(QStringLiteral("Korvane .*"))).isEmpty(),
                                  qPrintable(korvane_->log().right(900)), kWaitMs);
        QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), pinned.first()}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")}));
        QString text;
        readDialogText(text);
        QCOMPARE(text, kLines.join(QLatin1Char('\n')));
        closeDialog();
        // The pinned image goes too, so the next snip sees the window again.
        QVERIFY(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), pinned.first()}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(QStringLiteral("Korvane .*")).isEmpty(), kWaitMs);
    }

    // The recognised text translated through a loopback server speaking
    // Google's protocol; the translation copied with "Copy translation".
    void translateFromTheDialog()
    {
        google_.respond(200, R"([["HALLO KORVANE 2026 Aus einem Ausschnitt erkannt","en"]])");
        waitForWindowOnScreen();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F4")}));
        snipTextArea();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+t")}));
        QString text;
        readDialogText(text);
        QCOMPARE(text, kLines.join(QLatin1Char('\n')));
        // Back from the text box: the target list, then Translate.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
                         QStringLiteral("space")}));
        QTRY_COMPARE_WITH_TIMEOUT(google_.requests().size(), 1, kWaitMs);
        QCOMPARE(google_.requests()[0].body, QByteArray("q=HELLO%20KORVANE%202026%20Recognized%20from%20a%20snip"));
        QVERIFY(google_.requests()[0].target.startsWith("/translate_a/t?client=dict-chrome-ex&sl=auto&tl="));
        // The dialog grows to make room for the translation once it is in.
        QTRY_VERIFY_WITH_TIMEOUT(dialogHeight() >= 520, kWaitMs);
        // Translate was disabled while the request ran, which took the focus
        // off it; the last widget of the chain is "Copy translation".
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("shift+Tab"), QStringLiteral("space")}));
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), QStringLiteral("HALLO KORVANE 2026 Aus einem Ausschnitt erkannt"),
                                  kWaitMs);
        closeDialog();
    }
};

QTEST_MAIN(OcrEndToEndTest)
#include "test_ocr_e2e.moc"
