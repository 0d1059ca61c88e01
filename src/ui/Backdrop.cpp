/*
 * Paints a picture stretched over its container, whatever the picture's proportions, and uses an
 * event filter on that container to keep the same size when the container is resized.
 */
#include "ui/Backdrop.h"

#include <cstdio>

#include "base/VorError.h"

#include <QDir>
#include <QEvent>
#include <QPainter>

TBackdrop::TBackdrop(const QPixmap& picture, QWidget* container)
    : QWidget(container), picture_(picture)
{
    setObjectName(QStringLiteral("Backdrop"));
    // Clicks on bare background go on to the container instead of stopping here.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(container->rect());
    container->installEventFilter(this);
    // Puts it beneath the siblings that exist by now; child widgets created later stack above it
    // anyway.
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
    // The base filter returns false, so the container still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

TBackdrop* AddBackdrop(QWidget* container, const QString& directory, const QString& file)
{
    const QString path = directory + QDir::separator() + file;
    QPixmap picture;
    if (!picture.load(path)) {
        // A page without its picture still works: the program goes on and says why.
        std::fprintf(stderr,
                     "tarvo: the picture %s could not be loaded; its page is shown "
                     "without it\n",
                     QDir::toNativeSeparators(path).toLocal8Bit().constData());
        return nullptr;
    }
    return new TBackdrop(picture, container);
}
