#include "ocr/TextDetection.h"

#include "core/Log.h"
#include "ocr/RapidOcrState.h"

#include <algorithm>
#include <cmath>

namespace kv {

int roundToMultipleOf32(double x)
{
    return std::max(32, 32 * int(std::round(x / 32.0)));
}

DetectorInput detectorInput(const QImage& image, int limit)
{
    const QImage opaque = opaqueImage(image);
    const int w = opaque.width();
    const int h = opaque.height();
    double s = 1.0;
    if (std::max(w, h) > limit)
        s = double(limit) / std::max(w, h);
    const int nw = roundToMultipleOf32(w * s);
    const int nh = roundToMultipleOf32(h * s);
    const QImage scaled = opaque.scaled(nw, nh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    DetectorInput in;
    in.scaleX = double(w) / nw;
    in.scaleY = double(h) / nh;
    in.tensor = imageToTensor(scaled, nw, nh, Normalization::ImageNet);
    return in;
}

std::vector<QRect> dbPostProcess(const float* map, int width, int height, float threshold, float boxThreshold,
                                 float unclipRatio, int minSize)
{
    std::vector<QRect> out;
    if (!map || width < 1 || height < 1)
        return out;
    std::vector<int> label(size_t(width) * size_t(height), 0);
    std::vector<int> stack;
    int next = 0;
    for (int y0 = 0; y0 < height; ++y0) {
        for (int x0 = 0; x0 < width; ++x0) {
            const size_t start = size_t(y0) * width + x0;
            if (label[start] != 0 || !(map[start] > threshold))
                continue;
            const int id = ++next;
            label[start] = id;
            stack.assign(1, int(start));
            double sum = 0;
            long count = 0;
            int minX = x0, maxX = x0, minY = y0, maxY = y0;
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                const int px = p % width;
                const int py = p / width;
                sum += map[p];
                ++count;
                minX = std::min(minX, px);
                maxX = std::max(maxX, px);
                minY = std::min(minY, py);
                maxY = std::max(maxY, py);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx;
                        const int ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                            continue;
                        const size_t n = size_t(ny) * width + nx;
                        if (label[n] == 0 && map[n] > threshold) {
                            label[n] = id;
                            stack.push_back(int(n));
                        }
                    }
                }
            }
            const float mean = float(sum / count);
            if (mean < boxThreshold)
                continue;
            const int rw = maxX - minX + 1;
            const int rh = maxY - minY + 1;
            if (rw < minSize || rh < minSize)
                continue;
            const int d = int(std::round(double(unclipRatio) * (double(rw) * rh) / ((double(rw) + rh) * 2.0)));
            const QRect r = QRect(minX - d, minY - d, rw + 2 * d, rh + 2 * d) & QRect(0, 0, width, height);
            if (r.width() < minSize || r.height() < minSize)
                continue;
            out.push_back(r);
        }
    }
    return out;
}

bool readingOrderLess(const QRect& a, const QRect& b)
{
    const int ca = a.center().y();
    const int cb = b.center().y();
    const bool caOutsideB = ca < b.top() || ca > b.bottom();
    const bool cbOutsideA = cb < a.top() || cb > a.bottom();
    if (caOutsideB && cbOutsideA)
        return ca < cb;
    return a.left() < b.left();
}

void sortReadingOrder(std::vector<QRect>& boxes)
{
    std::stable_sort(boxes.begin(), boxes.end(), readingOrderLess);
}

QImage cropRegion(const QImage& image, const QRect& rect)
{
    const QRect r = rect & image.rect();
    if (r.isEmpty())
        return {};
    QImage crop = image.copy(r);
    crop.setDevicePixelRatio(1.0);
    return crop;
}

OcrTensor classifierInput(const QImage& crop)
{
    const QImage opaque = opaqueImage(crop);
    const int tw = std::clamp(int(std::ceil(opaque.width() * 48.0 / std::max(opaque.height(), 1))), 1, 192);
    const QImage scaled = opaque.scaled(tw, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return imageToTensor(scaled, 192, 48, Normalization::Symmetric);
}

bool isUpsideDown(float upright, float turned)
{
    return turned > upright && turned > 0.9f;
}

TextRegions detectText(RapidOcrState& state, const QImage& image)
{
    TextRegions regions;
    const DetectorInput in = detectorInput(image, 960);
    const ModelOutput out = runModel(detectorSession(state), in.tensor);
    if (out.dims.size() != 4) {
        // A model saved under the detector's name; say so rather than
        // reporting an image without text.
        logWarning("ocr.rapid", QStringLiteral("Detector output has %1 dimensions, not 4").arg(out.dims.size()));
        throw OrtError("unexpected detector output", 2);
    }
    const int w = int(out.dims[3]);
    const int h = int(out.dims[2]);
    if (w < 1 || h < 1 || out.values.size() < size_t(w) * size_t(h))
        return regions;
    std::vector<QRect> boxes = dbPostProcess(out.values.data(), w, h, 0.3f, 0.6f, 1.6f, 3);
    sortReadingOrder(boxes);
    ModelSession* classifier = classifierSession(state);
    for (const QRect& b : boxes) {
        const QRect mapped(qRound(b.x() * in.scaleX), qRound(b.y() * in.scaleY), qRound(b.width() * in.scaleX),
                           qRound(b.height() * in.scaleY));
        QImage crop = cropRegion(image, mapped);
        if (crop.isNull())
            continue;
        if (classifier) {
            const ModelOutput p = runModel(*classifier, classifierInput(crop));
            if (p.values.size() >= 2 && isUpsideDown(p.values[0], p.values[1]))
                crop = crop.mirrored(true, true);
        }
        regions.boxes.push_back(mapped);
        regions.crops.push_back(crop);
    }
    return regions;
}

} // namespace kv
