/*
 * Computes each followed control's rectangle afresh from its recorded one, so repeated resizing
 * never adds up.
 */
#include "ui/PageGrowth.h"

#include <QWidget>

#include <algorithm>

TPageGrowth::TPageGrowth(QObject* owner, QSize smallest)
    : QObject(owner), smallest_(smallest), size_(smallest)
{
}

void TPageGrowth::Follow(QWidget* control, unsigned growth)
{
    followed_.push_back({control, control->geometry(), growth});
    // Places everything at the last known size, so a control followed late catches up at once;
    // after_ runs here too.
    Place(size_);
}

void TPageGrowth::Place(QSize pageSize)
{
    size_ = pageSize;
    // Smallest width 400 and page width 500 give 100; a narrower page gives 0.
    const int wider = std::max(0, pageSize.width() - smallest_.width());
    const int taller = std::max(0, pageSize.height() - smallest_.height());
    for (const TFollowed& followed : followed_) {
        QRect place = followed.Smallest;
        if (followed.Growth & kGrowthMoveRight) place.translate(wider, 0);
        if (followed.Growth & kGrowthMoveDown) place.translate(0, taller);
        if (followed.Growth & kGrowthWider) place.setWidth(place.width() + wider);
        if (followed.Growth & kGrowthTaller) place.setHeight(place.height() + taller);
        followed.Control->setGeometry(place);
    }
    if (after_) after_();
}
