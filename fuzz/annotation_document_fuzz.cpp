// A stored annotation document (the JSON array a pinned image keeps in its
// history entry, restored at start) loaded onto a small picture, painted,
// written back and loaded again: no crash, and a load within its bounds.
#include "FuzzSupport.h"

#include "annotation/AnnotationScene.h"
#include "annotation/DocumentLimits.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

void loadOnPicture(kv::AnnotationScene& scene, const QJsonArray& document)
{
    QImage picture(64, 48, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    scene.setBackground(kv::CaptureResult{picture, QRect(0, 0, 64, 48)}, 1.0);
    scene.fromJson(document);
    if (scene.annotationItems().size() > kv::kMaxDocumentItems)
        kv::fuzz::broken("more annotations than a document may hold");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument json = QJsonDocument::fromJson(kv::fuzz::inputBytes(data, size));
    // The array itself, or a pinned image's state holding it.
    const QJsonArray document =
        json.isArray() ? json.array() : json.object().value(QLatin1String("annotations")).toArray();
    kv::AnnotationScene scene;
    loadOnPicture(scene, document);
    scene.renderImage();
    const QJsonArray stored = scene.toJson();
    kv::AnnotationScene again;
    loadOnPicture(again, stored);
    if (again.annotationItems().size() != scene.annotationItems().size())
        kv::fuzz::broken("a stored document reads back with other annotations");
    return 0;
}
