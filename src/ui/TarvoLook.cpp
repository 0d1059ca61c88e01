/*
 * Turns the colour and size constants of the look into Qt fonts, a palette and style sheet text.
 * The font and style functions return a value and touch no widget, so the caller has to set it;
 * ApplyTarvoPalette alone changes the widget it is given. Colours reach the style sheets through
 * the two Css overloads.
 */
#include "ui/TarvoLook.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace {

// A colour as a style sheet writes it: "rgb(r, g, b)", or "rgba(r, g, b, a)" when translucent.
QString Css(QRgb color)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(color)).arg(qGreen(color)).arg(qBlue(color));
}

// The alpha comes separately because the colour constants are made with qRgb and are opaque; it
// runs from 0 to 255, so 48 covers about 19 %.
QString Css(QRgb color, int alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(qRed(color))
        .arg(qGreen(color))
        .arg(qBlue(color))
        .arg(alpha);
}

} // namespace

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

QFont TarvoCommandFont()
{
    return TarvoFont(kTarvoCommandSize, true);
}

void ApplyTarvoPalette(QWidget* widget)
{
    // Starting from the widget's own palette keeps the roles that are not set here.
    QPalette palette = widget->palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        palette.setColor(role, QColor(kTarvoWindowColor));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(kTarvoSelectionColor));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(kTarvoToolTipColor));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    widget->setPalette(palette);
    // Without this a plain child widget would not paint its Window colour itself.
    widget->setAutoFillBackground(true);
}

QString TarvoEditStyle()
{
    return QStringLiteral("QLineEdit { background: %1; color: black; border: 1px solid %2;"
                          " padding: 1px 3px; }")
        .arg(Css(kTarvoWindowColor), Css(kTarvoDarkColor));
}

QString TarvoListStyle()
{
    return QStringLiteral("QListWidget { background: %1; border: 1px solid %2; }")
        .arg(Css(kTarvoWindowColor), Css(kTarvoDarkColor));
}

QString TarvoProgressBarStyle()
{
    // "border: none" has to come before "border-top", or it would remove the line along the top.
    return QStringLiteral("QProgressBar { background: %1; border: none; border-top: 1px solid %2; }"
                          "QProgressBar::chunk { background: %3; }")
        .arg(Css(kTarvoProgressColor), Css(kTarvoProgressLineColor), Css(kTarvoProgressDoneColor));
}

QString TarvoNavigationBandStyle()
{
    // There is no selector, so Qt applies both declarations to the widget's children too.
    return QStringLiteral("background: %1;border-bottom: 1px solid %2;")
        .arg(Css(kTarvoShadeColor, 48), Css(kTarvoShadeColor, 90));
}
