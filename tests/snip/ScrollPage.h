#pragma once

// Scrolling pages for the stitcher and capture tests: a tall page of
// seeded noise rows and the frames a scrolling window shows of it.

#include "SyntheticImages.h"
#include "platform/PlatformInterfaces.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

namespace kv::test {

// A tall source page and the frames a scrolling window would show of it: a
// fixed header, the page rows from an offset on, and a fixed footer.
struct Page {
    QImage rows;   // the scrolling content
    QImage header; // may be null
    QImage footer; // may be null
    int frameHeight = 0;

    int headerRows() const { return header.isNull() ? 0 : header.height(); }
    int footerRows() const { return footer.isNull() ? 0 : footer.height(); }
    int band() const { return frameHeight - headerRows() - footerRows(); }

    QImage frameAt(int offset) const { return compose(offset, band()); }
    // A window half-way through redrawing: the band's first drawnRows rows
    // already show offset `to`, the rest still `from`.
    QImage tornFrame(int from, int to, int drawnRows) const
    {
        QImage out = frameAt(from);
        QPainter p(&out);
        p.drawImage(QPoint(0, headerRows()), rows, QRect(0, to, rows.width(), drawnRows));
        return out;
    }
    // A window that cleared the band for a redraw and drew its first
    // drawnRows rows at offset `to`; the rest is still blank.
    QImage clearedFrame(int to, int drawnRows) const
    {
        QImage out = frameAt(to);
        QPainter p(&out);
        p.fillRect(0, headerRows() + drawnRows, out.width(), band() - drawnRows, Qt::white);
        return out;
    }
    // A frame named by a step: "N" the page at offset N, "torn FROM TO ROWS"
    // and "cleared TO ROWS" a window mid-redraw (see above).
    QImage frameFor(const QString& step) const
    {
        const QStringList w = step.split(QLatin1Char(' '));
        if (w.size() == 4 && w[0] == QLatin1String("torn"))
            return tornFrame(w[1].toInt(), w[2].toInt(), w[3].toInt());
        if (w.size() == 3 && w[0] == QLatin1String("cleared"))
            return clearedFrame(w[1].toInt(), w[2].toInt());
        return frameAt(step.toInt());
    }
    // What a perfect stitch of the page rows offsets first .. last + band gives.
    QImage truth(int first, int last) const { return compose(first, last - first + band()); }

private:
    QImage compose(int offset, int pageRows) const
    {
        QImage out(rows.width(), headerRows() + pageRows + footerRows(), QImage::Format_RGB32);
        QPainter p(&out);
        if (!header.isNull())
            p.drawImage(0, 0, header);
        p.drawImage(QPoint(0, headerRows()), rows, QRect(0, offset, rows.width(), pageRows));
        if (!footer.isNull())
            p.drawImage(0, headerRows() + pageRows, footer);
        return out;
    }
};

// The screen as a scrolling window would show it: every capture is the
// page's frame at the current offset, whatever the area asked for; with
// autoStep the page scrolls that many rows after every second capture (a
// window shows each finished page to at least two grabs). The step
// "torn N" shows the window half-way through redrawing from the last
// offset to N; "stalled N ROWS" shows it with ROWS rows redrawn, and
// "cleared N ROWS" with ROWS rows drawn on a cleared band, to every grab (a
// window held up mid-redraw).
class ScriptedCapture : public IScreenCapture {
public:
    explicit ScriptedCapture(Page p) : page(std::move(p)) {}

    QList<ScreenInfo> screens() override { return {}; }
    CaptureResult captureVirtualDesktop() override { return {}; }
    CaptureResult captureRegion(const QRect& physical) override
    {
        ++grabs;
        requests.append(physical);
        if (step == QLatin1String("fail"))
            return {};
        if (step == QLatin1String("unrelated"))
            return {noisePicture(page.rows.width(), page.frameHeight, 4242), physical};
        if (step.startsWith(QLatin1String("torn ")))
            return {page.tornFrame(shown, step.mid(5).toInt(), page.band() / 2), physical};
        if (step.startsWith(QLatin1String("stalled ")) || step.startsWith(QLatin1String("cleared ")))
            return {page.frameFor(step.startsWith(QLatin1String("stalled ")) ? QStringLiteral("torn %1 %2").arg(shown).arg(step.mid(8)) : step), physical};
        shown = step.toInt();
        if (autoStep != 0 && grabs % 2 == 0)
            step = QString::number(std::min(shown + autoStep, page.rows.height() - page.band()));
        return {page.frameAt(shown), physical};
    }

    Page page;
    QString step = QStringLiteral("0");
    int autoStep = 0;
    int grabs = 0;
    int shown = 0; // the last offset shown whole
    QList<QRect> requests;
};

} // namespace kv::test
