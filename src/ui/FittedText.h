#pragma once
// A label's text cut to its width: when it does not fit, it ends in an ellipsis and the whole
// text leads the label's tooltip (hint, the label's own explanation, follows it), so nothing
// is lost to clipping.
#include <QFontMetrics>
#include <QLabel>

inline void SetFittedText(QLabel* label, const QString& text, const QString& hint = {})
{
    const QFontMetrics metrics(label->font());
    const QString shown = metrics.elidedText(text, Qt::ElideRight, label->width());
    label->setText(shown);
    if (shown == text)
        label->setToolTip(hint);
    else
        label->setToolTip(hint.isEmpty() ? text : text + QLatin1Char('\n') + hint);
}
