/*
 * Turns the table's largest error into a caption, a formatted number and a frame, measuring the
 * worst vertices itself only when they are asked for and the table holds means.
 */
#include "ui/LargestErrorText.h"

#include "project/FrameErrors.h"
#include "project/TTarvo_Application.h"
#include "project/WorstVertex.h"

TLargestErrorText LargestErrorOf(const TTarvo_Application& app, const TFrameErrorTable& table,
                                 bool worstVertex)
{
    TLargestErrorText shown;
    const bool tableIsWorst = table.Measure() == TErrorMeasure::WorstVertex;
    // A worst-vertex table has no mean to show, so it overrides a false argument.
    worstVertex = worstVertex || tableIsWorst;
    shown.Caption = QString::fromLatin1(
        LargestValueCaption(worstVertex ? TErrorMeasure::WorstVertex : TErrorMeasure::Mean));
    // No largest frame: the caption stands alone, with Value empty and Frame at -1.
    if (table.LargestFrame() < 0) return shown;
    if (!worstVertex) {
        shown.Value = QString::number(static_cast<double>(table.Largest()), 'g', 4);
        shown.Frame = table.LargestFrame();
        return shown;
    }
    float distance = table.Largest();
    shown.Frame = table.LargestFrame();
    if (!tableIsWorst) {
        const TLargestWorstVertex worst = LargestWorstVertex(FrameWorstVertices(app), table);
        distance = worst.Distance;
        shown.Frame = worst.Frame;
    }
    // A distance of 0.02 on a figure of size 2 reads "1.00 %".
    const float size = FigureSize(app);
    // A figure without extent has no percentages: the distance itself.
    shown.Value = size > 0.0f
                      ? QString::number(static_cast<double>(distance / size) * 100.0, 'f', 2) +
                            QStringLiteral(" %")
                      : QString::number(static_cast<double>(distance), 'g', 4);
    return shown;
}
