#pragma once
// The look every window of the program shares: the window colour 9610669 (red 173, green 165,
// blue 146) and the fonts of commands, captions and headings.
#include <QColor>
#include <QFont>

class QWidget;

inline const QColor kTarvoWindowColor{173, 165, 146};
inline const QColor kTarvoPressedColor{128, 128, 128};

// The program's sans-serif face at the given pixel height.
QFont TarvoFont(int pixelSize, bool bold);
// Window colour as background; black text; the colour used for list and edit boxes as well.
void ApplyTarvoPalette(QWidget* widget);
