#include "ui/TarvoLook.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

QFont TarvoFont(int pixelSize, bool bold)
{
    QFont font;
    // The classic face where it exists; otherwise a narrow sans-serif keeps the layout's widths.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void ApplyTarvoPalette(QWidget* widget)
{
    QPalette palette = widget->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        palette.setColor(role, kTarvoWindowColor);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(72, 64, 48));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}
