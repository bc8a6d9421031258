/*
 * Sends a finished snip to the place its destination code names. deliverSnipResult() logs the
 * selection first, whatever the destination; saveToFile() then asks for a path only when the
 * result carries none.
 */
#include "app/SnipOutput.h"

#include "app/ImageOutput.h"
#include "core/Log.h"
#include "snip/SnipTypes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>

namespace kv {
namespace {

void saveToFile(const QImage& image, const QString& outputPath, Config* config)
{
    if (outputPath.isEmpty()) {
        saveImageWithDialog(image, config, nullptr);
        return;
    }
    if (saveImageToFile(image, outputPath, config))
        return;
    // The log has the reason; the user must not believe the file was written.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Korvane"),
                                QObject::tr("The snip could not be saved to %1.").arg(outputPath));
    // show() returns at once, so the box outlives this function; nothing else keeps hold of it,
    // and it deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("snipSaveFailed"));
    box->show();
}

} // namespace

void deliverSnipResult(const SnipResult& result, Config* config)
{
    const QRect r = result.selectionPhys;
    logInfo("app", QStringLiteral("Screenshot (%1, %2, %3 x %4) destination: %5")
                       .arg(r.x())
                       .arg(r.y())
                       .arg(r.width())
                       .arg(r.height())
                       .arg(result.dest));
    // The cast checks nothing: a value that matches no case is logged above and delivered nowhere.
    switch (SnipDestination(result.dest)) {
    case SnipDestination::Clipboard:
        QGuiApplication::clipboard()->setImage(result.image, QClipboard::Clipboard);
        break;
    case SnipDestination::File:
        saveToFile(result.image, result.outputPath, config);
        break;
    case SnipDestination::Pin:
    case SnipDestination::Ocr:
        break;
    }
}

} // namespace kv
