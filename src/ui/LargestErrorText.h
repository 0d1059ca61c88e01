#pragma once
// How the largest error of the animation is shown: the mean interpolation error in OBJ units,
// or the worst vertex in percent of the figure's size (its largest side), whichever measure
// the user chose: "Largest error 0.003506 at frame 26", "Worst vertex 0.98 % at frame 26".
#include <QString>

class TFrameErrorTable;
class TTarvo_Application;

struct TLargestErrorText {
    QString Caption; // "Largest error" or "Worst vertex"
    QString Value;   // "0.003506" or "0.98 %"; empty when no frame lies between key frames
    int Frame = -1;
};

// table's own largest value, or with worstVertex and a table of the mean error, the worst
// vertex of the same frames measured here.
TLargestErrorText LargestErrorOf(const TTarvo_Application& app, const TFrameErrorTable& table,
                                 bool worstVertex);
