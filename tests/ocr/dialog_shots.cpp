// Pictures of the recognised-text dialog for the documentation:
//   ocr_dialog_shots <folder>
// writes ocr-dialog.png (Chinese and English text, translated) and
// ocr-missing-language.png (the error of a missing Tesseract language).
#include "ocr/OcrResultDialog.h"
#include "ocr/TessOcrEngine.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

using namespace kv;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setStyleSheet(theme::currentQss());
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    OcrResult result;
    result.text = QString::fromUtf8("光学字符识别\n把图片中的文字\n变成可编辑的文本。\nKorvane reads the text\nof any snip or pinned image.");
    OcrResultDialog dialog(result);
    dialog.setLanguages({"en-US", "zh-Hans-CN"}, "");
    dialog.setLanguagePackHintEnabled(true);
    dialog.setTranslateTargets({"en", "de", "ja"}, "en");
    dialog.show();
    // The translation is handed over as finished text, so the picture does not depend on a
    // translation service.
    dialog.showTranslation(QStringLiteral("Optical character recognition turns the text in a picture into editable "
                                          "text.\n\nKorvane reads the text of any snip or pinned image."),
                           QStringLiteral("zh-Hans"));
    // Lets the pending layout and paint events run before the dialog is grabbed.
    QApplication::processEvents();
    dialog.grab().save(out.filePath(QStringLiteral("ocr-dialog.png")));

    // Started before the error is shown, because that call blocks in the message's own event loop.
    // The timer fires inside that loop, takes the picture and closes the message, which lets the
    // call return.
    QTimer::singleShot(300, [&] {
        if (QWidget* error = QApplication::activeModalWidget()) {
            error->grab().save(out.filePath(QStringLiteral("ocr-missing-language.png")));
            error->close();
        }
    });
    OcrResultDialog::showRecognitionError(TessOcrEngine::missingLanguagePackText(), &dialog);
    // Both pictures are done by now, so the application's main event loop is never started.
    return 0;
}
