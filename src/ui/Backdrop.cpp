/*
 * Stretches one picture over a container widget by living as its lowest child, resized through an
 * event filter on the container and repainted from the same pixmap each time.
 */
#include "ui/Backdrop.h"

#include "base/VorError.h"

#include <QDir>
#include <QEvent>
#include <QPainter>

TBackdrop::TBackdrop(const QPixmap& picture, QWidget* container)
    : QWidget(container), picture_(picture)
{
    setObjectName(QStringLiteral("Backdrop"));
    // Mouse events pass through to the container as if the picture were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(container->rect());
    container->installEventFilter(this);
    // Lowest in the stacking order, so siblings that already exist stay on top.
    lower();
}

void TBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), picture_);
}

bool TBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    // Client-aligned: follows the container's size.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The base returns false here, so the container still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

TBackdrop* AddBackdrop(QWidget* container, const QString& directory, const QString& file)
{
    const QString path = directory + QDir::separator() + file;
    QPixmap picture;
    if (!picture.load(path))
        throw TVorError("The picture " + QDir::toNativeSeparators(path).toStdString() +
                        " could not be loaded");
    // Created only after the load succeeded, so a failure leaves nothing behind; the container
    // owns it.
    return new TBackdrop(picture, container);
}
