#pragma once
// The frames-per-second field: whole rates read as whole numbers ("24", not "24.000"), others
// with the decimals they need ("23.976").
#include <QDoubleSpinBox>

class TFpsSpinBox : public QDoubleSpinBox {
  public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QString textFromValue(double value) const override
    {
        QString text = locale().toString(value, 'f', decimals());
        const QString point = locale().decimalPoint();
        if (text.contains(point)) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(point)) text.chop(point.size());
        }
        text.remove(locale().groupSeparator());
        return text;
    }
};
