#pragma once
// The error strip of the Animation page: one column per frame, as wide as the frame bar above
// it, each frame's interpolation error as a bar (scaled to the largest error, or to the
// tolerance when that is higher), the key frames marked along the bottom, the current frame
// marked along the top, the tolerance of the last Auto Optimize as a line. A click moves to
// the frame of the column clicked.
#include "ui/TarvoLook.h"

#include <QWidget>

#include <optional>

class TFrameErrorTable;

class TErrorStrip : public QWidget {
    Q_OBJECT
  public:
    explicit TErrorStrip(QWidget* parent = nullptr);

    // The table is read at each paint and must outlive the strip (null draws an empty strip).
    void SetTable(const TFrameErrorTable* table);
    void SetCurrentFrame(int frame);
    void SetTolerance(std::optional<float> tolerance);
    // The frame drawn in column x of the widget (-1 when there are no frames).
    int FrameAt(int x) const;
    // First pixel column of frame f.
    int ColumnOf(int frame) const;

    static constexpr QRgb kBackgroundColour = kTarvoDarkColor;
    static constexpr QRgb kBarColour = 0xff6eaae6;
    static constexpr QRgb kKeyColour = 0xff50c850;
    static constexpr QRgb kCurrentColour = 0xffffffff;
    static constexpr QRgb kToleranceColour = 0xffdc2828;
    static constexpr int kKeyRows = 3;
    static constexpr int kCurrentRows = 2;

  signals:
    void frameClicked(int frame);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    int FrameCount() const;

    const TFrameErrorTable* table_ = nullptr;
    int current_ = 0;
    std::optional<float> tolerance_;
};
