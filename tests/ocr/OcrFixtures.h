#pragma once

// Shared helpers of the OCR tests: the installed model folder, temporary
// model folders made of links, and text rendered on the spot.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "ocr/OcrTypes.h"

#include <QFuture>
#include <QTest>

namespace kv::test {

inline QString installedModels()
{
    return binDir() + "/ocr-models";
}

inline QString modelPath(const QString& name)
{
    return installedModels() + "/" + name;
}

inline const char* kDetector = "ch_PP-OCRv4_det_mobile.onnx";
inline const char* kRecognizer = "ch_PP-OCRv4_rec_mobile.onnx";
inline const char* kClassifier = "ch_ppocr_mobile_v2.0_cls_mobile.onnx";
inline const char* kKeys = "ppocr_keys_v1.txt";

// Links the named installed files into the folder.
inline void linkModels(const QString& folder, const QStringList& names)
{
    for (const QString& n : names)
        QFile::link(modelPath(n), folder + "/" + n);
}

// Empty when the family is installed; else why the test cannot go on: a
// missing family is drawn in another one, whose reading says nothing.
inline QString missingFont(const QString& family)
{
    // Qt names the foundry too where two have that family: "Nimbus Sans [urw]".
    const QString drawn = QFontInfo(QFont(family)).family();
    if (drawn.section(QStringLiteral(" ["), 0, 0).compare(family, Qt::CaseInsensitive) == 0)
        return {};
    return QStringLiteral("font %1 is not installed (scripts/install-deps.sh); it was drawn as %2").arg(family, drawn);
}

// Lines of text drawn black (or the given colour) on the background, one
// line every lineHeight pixels from the top-left margin.
inline QImage renderLines(const QStringList& lines, QSize size, const QString& family = "DejaVu Sans",
                          int pixelSize = 28, QColor background = Qt::white, QColor ink = Qt::black,
                          QImage::Format format = QImage::Format_RGB32)
{
    QImage img(size, format);
    img.fill(background);
    QPainter p(&img);
    QFont f(family);
    f.setPixelSize(pixelSize);
    p.setFont(f);
    p.setPen(ink);
    const int step = pixelSize * 12 / 7;
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QPoint(20, 20 + pixelSize + i * step), lines[i]);
    return img;
}

// The one result of a recognition, waiting for it with the event loop
// running (a minute at most); a failure when none came.
inline Result<OcrResult> waitFor(const QFuture<Result<OcrResult>>& future)
{
    (void)QTest::qWaitFor([&] { return future.isFinished(); }, 60000);
    return future.resultCount() > 0 ? future.result() : failureResult<OcrResult>("no result");
}

} // namespace kv::test

// Fails the test function unless every family named is installed.
#define KV_REQUIRE_FONTS(...)                                                                                        \
    for (const QString& family_ : QStringList{__VA_ARGS__})                                                          \
        if (const QString missing_ = kv::test::missingFont(family_); !missing_.isEmpty())                            \
            QFAIL(qPrintable(missing_));
