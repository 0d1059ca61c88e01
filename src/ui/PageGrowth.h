#pragma once
// Places a page's controls for a page larger than its smallest size: each followed control
// keeps the place and size it has at the smallest size, moved and widened by the page's
// growth along the edges it follows. Controls not followed stay where they are.
#include <QObject>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

class QWidget;

enum TGrowth : unsigned {
    kGrowthMoveRight = 1, // keeps its distance from the page's right edge
    kGrowthMoveDown = 2,  // keeps its distance from the page's bottom edge
    kGrowthWider = 4,     // its right edge keeps its distance from the page's
    kGrowthTaller = 8,    // its bottom edge keeps its distance from the page's
};

class TPageGrowth : public QObject {
  public:
    // smallest: the page's size at the window's smallest size.
    TPageGrowth(QObject* owner, QSize smallest);

    // Follows control (any widget, on the page or inside one of its children) from its
    // geometry now, which is its geometry at the smallest size.
    void Follow(QWidget* control, unsigned growth);
    // Runs after the controls have been placed (a control laid out from another's place).
    void SetAfterPlacing(std::function<void()> after) { after_ = std::move(after); }
    // Places the followed controls for a page of the given size (the window calls this as it
    // resizes: a hidden page gets its own resize event only when it is shown).
    void Place(QSize pageSize);

  private:
    struct TFollowed {
        QWidget* Control;
        QRect Smallest;
        unsigned Growth;
    };
    QSize smallest_;
    QSize size_;
    std::vector<TFollowed> followed_;
    std::function<void()> after_;
};
