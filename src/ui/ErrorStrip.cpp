/*
 * Draws a per-frame error chart one pixel column at a time and turns clicks back into frame
 * numbers. FrameAt is the single mapping from pixels to frames, shared by painting and clicking,
 * so a click lands on a frame drawn in that column. The setters only store state and schedule a
 * repaint; the table itself is borrowed and read while painting.
 */
#include "ui/ErrorStrip.h"

#include "project/FrameErrors.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TErrorStrip::TErrorStrip(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Error of each frame against the key frames around it; click to "
                              "go to a frame"));
}

void TErrorStrip::SetTable(const TFrameErrorTable* table)
{
    // Repaints even for the same pointer, since the table's contents may have changed behind it.
    table_ = table;
    update();
}

void TErrorStrip::SetCurrentFrame(int frame)
{
    if (frame == current_) return;
    current_ = frame;
    update();
}

void TErrorStrip::SetTolerance(std::optional<float> tolerance)
{
    tolerance_ = tolerance;
    update();
}

int TErrorStrip::FrameCount() const
{
    return table_ ? table_->Count() : 0;
}

int TErrorStrip::FrameAt(int x) const
{
    const int n = FrameCount();
    if (n == 0 || width() <= 0) return -1;
    const auto frame =
        static_cast<int>(static_cast<int64_t>(std::clamp(x, 0, width() - 1)) * n / width());
    return std::clamp(frame, 0, n - 1);
}

int TErrorStrip::ColumnOf(int frame) const
{
    const int n = std::max(FrameCount(), 1);
    // The first column whose frame is this one.
    return static_cast<int>((static_cast<int64_t>(frame) * width() + n - 1) / n);
}

void TErrorStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(kBackgroundColour));
    const int n = FrameCount();
    if (n == 0) return;
    const int barBottom = height() - kKeyRows - 1; // last row of the bars
    const int barRows = barBottom - kCurrentRows;  // rows a full bar covers
    float top = std::max(table_->Largest(), tolerance_.value_or(0.0f));
    // Keeps the divisions below valid when every error is zero or the largest is not finite.
    if (!(top > 0.0f) || !std::isfinite(top)) top = 1.0f;

    // Column by column: several frames on one pixel show the largest of them.
    for (int x = 0; x < width(); ++x) {
        const int first = FrameAt(x);
        // With 10 frames on 4 pixels, column 1 covers frames 2 to 4, as column 2 starts at frame
        // 5.
        const int last = x + 1 < width() ? std::max(first, FrameAt(x + 1) - 1) : n - 1;
        float error = 0.0f;
        bool key = false, current = false;
        for (int f = first; f <= last; ++f) {
            error = std::max(error, table_->Error(f));
            key = key || table_->State(f) == TFrameErrorState::Key;
            current = current || f == current_;
        }
        // Frames wider than a few pixels keep a gap so neighbouring columns read apart.
        const bool gap = width() / n > 3 && x + 1 < width() && FrameAt(x + 1) != first;
        if (error > 0.0f && !gap) {
            // Any error above zero gets at least one row. At height 40 a full bar has 34 rows, so
            // half of top fills 17, rows 20 to 36.
            const int h = std::max(1, static_cast<int>(std::lround(std::min(1.0f, error / top) *
                                                                   static_cast<float>(barRows))));
            painter.fillRect(x, barBottom - h + 1, 1, h, QColor::fromRgb(kBarColour));
        }
        if (key && !gap)
            painter.fillRect(x, height() - kKeyRows, 1, kKeyRows, QColor::fromRgb(kKeyColour));
        if (current) painter.fillRect(x, 0, 1, kCurrentRows, QColor::fromRgb(kCurrentColour));
    }
    if (tolerance_) {
        // One row above a bar of equal error, so such a bar touches the line without covering it.
        const int y = barBottom - static_cast<int>(std::lround(std::min(1.0f, *tolerance_ / top) *
                                                               static_cast<float>(barRows)));
        painter.fillRect(0, y, width(), 1, QColor::fromRgb(kToleranceColour));
    }
}

void TErrorStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const int frame = FrameAt(static_cast<int>(event->position().x()));
    if (frame >= 0) emit frameClicked(frame);
}
