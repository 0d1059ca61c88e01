#pragma once
// The look every window of the program shares, in one place: the window's size, the colours
// (the window colour 9610669 is red 173, green 165, blue 146), the fonts of texts, commands
// and headings, and the style sheets of the boxes and bars that the palette alone cannot
// colour. Pages take their sizes and colours from here, never as numbers of their own.
#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// The window's client area; the progress bar takes its bottom rows, the pages the rest.
inline constexpr int kTarvoClientWidth = 632;
inline constexpr int kTarvoClientHeight = 468;
inline constexpr int kTarvoProgressHeight = 16;
inline constexpr int kTarvoPageWidth = kTarvoClientWidth;
inline constexpr int kTarvoPageHeight = kTarvoClientHeight - kTarvoProgressHeight;

// Colours. The window colour is also the ground of every list and edit box.
inline constexpr QRgb kTarvoWindowColor = qRgb(173, 165, 146);
// The text of a command label while the mouse button is down on it.
inline constexpr QRgb kTarvoPressedColor = qRgb(128, 128, 128);
// Selected rows and text.
inline constexpr QRgb kTarvoSelectionColor = qRgb(72, 64, 48);
inline constexpr QRgb kTarvoToolTipColor = qRgb(255, 255, 225);
// The borders of list and edit boxes, and the ground of the Animation page's error strip.
inline constexpr QRgb kTarvoDarkColor = qRgb(64, 58, 46);
// The home page address on the Introduction page.
inline constexpr QRgb kTarvoLinkColor = qRgb(24, 36, 96);
// The navigation band along the top of each page: this colour, translucent over the backdrop.
inline constexpr QRgb kTarvoShadeColor = qRgb(40, 34, 22);
// The progress bar: its ground, the line along its top, the part done.
inline constexpr QRgb kTarvoProgressColor = qRgb(150, 142, 124);
inline constexpr QRgb kTarvoProgressLineColor = qRgb(96, 90, 76);
inline constexpr QRgb kTarvoProgressDoneColor = qRgb(70, 84, 118);

// Font sizes in pixels. The window's own font (lists, edits, the Animation page's captions);
// the texts of the pages (paragraphs, captions of values); command labels (bold) such as the
// navigation, "Browse" or "Play"; the numbered commands of the Mesh Import page and the group
// captions of the Animation page (bold); the small texts of the crowded Mesh Import page; the
// page headings, and the smaller ones of the four sections of the Mesh Import page.
inline constexpr int kTarvoTextSize = 12;
inline constexpr int kTarvoPageTextSize = 13;
inline constexpr int kTarvoCommandSize = 16;
inline constexpr int kTarvoSmallCommandSize = 13;
inline constexpr int kTarvoSmallTextSize = 11;
inline constexpr int kTarvoHeadingSize = 32;
inline constexpr int kTarvoSectionHeadingSize = 20;

// The program's sans-serif face at the given pixel height.
QFont TarvoFont(int pixelSize, bool bold);
// The font of command labels: bold, kTarvoCommandSize.
QFont TarvoCommandFont();
// Window colour as background; black text; the colour used for list and edit boxes as well.
void ApplyTarvoPalette(QWidget* widget);

// Style sheets. An edit box (read-only or not) and a list box: window ground, dark border.
QString TarvoEditStyle();
QString TarvoListStyle();
QString TarvoProgressBarStyle();
QString TarvoNavigationBandStyle();
