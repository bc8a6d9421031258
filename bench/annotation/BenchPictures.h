#pragma once

// Strokes and documents shared by the annotation benchmarks (pictures:
// SyntheticImages.h).

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace kv::bench {

// n points from from to to along a wave of 12 px.
inline QList<QPointF> wavyStroke(QPointF from, QPointF to, int n)
{
    QList<QPointF> pts;
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / std::max(1, n - 1);
        pts.append(from + t * (to - from) + QPointF(0, 12 * std::sin(t * 40)));
    }
    return pts;
}

// A document as a user draws it on a picture of size, count strokes at
// 120 points a second: handwritten words (short strokes of a few dozen
// points), rings around things, marker highlights, words crossed out by
// scribbling over them, and now and then an eraser (round or square), a
// mosaic or a blur stroke.
inline QJsonArray userDocument(int count, QSizeF size)
{
    QRandomGenerator rng(11);
    auto real = [&rng](double lo, double hi) { return lo + rng.generateDouble() * (hi - lo); };
    QJsonArray document;
    for (int i = 0; i < count; ++i) {
        const QPointF at(real(100, size.width() - 700), real(100, size.height() - 400));
        QJsonArray points;
        auto add = [&points, &at](double x, double y) {
            points.append(at.x() + x);
            points.append(at.y() + y);
        };
        QString kind = QStringLiteral("pen");
        QJsonObject style{{"width", 2 + i % 4}};
        const int shape = i % 20;
        if (shape < 11) { // a letter or two of handwriting
            const int n = int(real(12, 50));
            const double w = real(10, 40);
            for (int j = 0; j < n; ++j) {
                const double t = double(j) / n;
                add(w * t + 8 * std::sin(t * 9 + i), 14 * std::cos(t * 7 + i));
            }
        } else if (shape < 14) { // a ring around something
            const int n = int(real(60, 160));
            const double rx = real(40, 250), ry = real(30, 150);
            for (int j = 0; j <= n; ++j) {
                const double a = 2 * M_PI * 1.1 * j / n;
                add(rx * std::cos(a), ry * std::sin(a));
            }
        } else if (shape < 16) { // a marker highlight
            kind = QStringLiteral("marker");
            const int n = int(real(20, 90));
            const double w = real(150, 600);
            for (int j = 0; j < n; ++j)
                add(w * j / n, 2 * std::sin(j * 0.3));
        } else if (shape < 18) { // a word crossed out
            const int passes = int(real(6, 20));
            const double w = real(60, 200);
            for (int j = 0; j < passes * 8; ++j) {
                const int k = j % 16;
                add((k < 8 ? k : 16 - k) * w / 8, j * 0.6 + 3 * std::sin(j * 0.5));
            }
        } else { // an eraser, a mosaic or a blur along a line
            static const char* const kinds[] = {"eraser", "mosaic", "blur", "eraser"};
            kind = QString::fromLatin1(kinds[i / 20 % 4]);
            style.insert("squareBrush", i / 80 % 2 == 0);
            style.insert("width", kind == QLatin1String("eraser") ? 8 : 20);
            const int n = int(real(20, 80));
            const double w = real(80, 400);
            for (int j = 0; j < n; ++j)
                add(w * j / n, 10 * std::sin(j * 0.2));
        }
        document.append(QJsonObject{{"kind", kind}, {"style", style}, {"points", points}});
    }
    return document;
}

// Documents crafted to cost the most painting for their size, as a
// damaged or hostile file could: which 0, twenty square erasers reaching to
// 1e59; 1, pen, marker and blur strokes zigzagging up and down over the
// same rows or scribbling over one small square; 2, a pen stroke at the point cap snaking in rows over 4K; 3,
// square erasers sweeping back and forth over the same rows.
inline QJsonArray craftedDocument(int which)
{
    auto squareEraser = [](const QJsonArray& points) {
        return QJsonObject{{"kind", "eraser"}, {"style", QJsonObject{{"squareBrush", true}}}, {"points", points}};
    };
    QJsonArray document;
    switch (which) {
    case 0:
        for (int i = 0; i < 20; ++i)
            document.append(squareEraser(QJsonArray{1, 1, 40, 1e59}));
        break;
    case 1: {
        QJsonArray upDown;
        for (int i = 0; i < 1000; ++i) {
            upDown.append(i * 3.8);
            upDown.append((i % 2) * 2000.0);
        }
        QJsonArray over; // scribbled all over a small square
        for (int i = 0; i < 20000; ++i)
            over.append(i % 97);
        for (const char* kind : {"pen", "marker", "blur"}) {
            document.append(QJsonObject{{"kind", kind}, {"points", upDown}});
            document.append(QJsonObject{{"kind", kind}, {"points", over}});
        }
        break;
    }
    case 2: {
        QJsonArray snake;
        for (int i = 0; i < 20000; ++i) {
            snake.append(i % 400 * 9.5);
            snake.append(i * 0.108);
        }
        document.append(QJsonObject{{"kind", "pen"}, {"points", snake}});
        break;
    }
    default:
        for (int i = 0; i < 40; ++i) {
            QJsonArray sweep;
            for (int j = 0; j < 30; ++j) {
                sweep.append(j % 2 ? 3840 : 0);
                sweep.append(j * 72 + i);
            }
            document.append(squareEraser(sweep));
        }
        break;
    }
    return document;
}

} // namespace kv::bench
