// tarvo-batch's error outputs: the JSON fields, the CSV file and the plot.
#include "batch/ErrorReport.h"

#include "base/JsonWriter.h"
#include "base/VorError.h"
#include "base/VorPath.h"
#include "batch/ErrorPlot.h"
#include "batch/StreamOutput.h"
#include "project/SolvedWeights.h"
#include "project/TTarvo_Application.h"
#include "project/WorstVertex.h"

namespace {

// Gives the error cell of one CSV row. A missing frame comes back as the word "null", which
// WriteErrorsCsv compares against and turns into an empty cell, so the two must keep the same
// spelling. A key frame is "0" whatever the table holds for it.
std::string EntryText(const TFrameErrorTable& table, int32_t f)
{
    switch (table.State(f)) {
    case TFrameErrorState::Missing:
        return "null";
    case TFrameErrorState::Key:
        return "0";
    case TFrameErrorState::Between:
        break;
    }
    return JsonNumber(table.Error(f));
}

} // namespace

void PutErrorsJson(TJsonWriter& json, const TFrameErrorTable& table)
{
    json.Key("errors");
    json.BeginArray();
    for (int32_t f = 0; f < table.Count(); ++f) {
        // The state decides before the error is read: table.Error is asked only for rows between
        // key frames, and a key frame is written as the integer 0.
        switch (table.State(f)) {
        case TFrameErrorState::Missing:
            json.Null();
            break;
        case TFrameErrorState::Key:
            json.Int(0);
            break;
        case TFrameErrorState::Between:
            json.Float(table.Error(f));
            break;
        }
    }
    json.EndArray();
    // A negative LargestFrame means that no row has a largest error. Both members below hang on
    // this one flag, so they are null together or filled together.
    const bool any = table.LargestFrame() >= 0;
    json.Key("largest_error");
    if (any)
        json.Float(table.Largest());
    else
        json.Null();
    json.Key("largest_error_frame");
    if (any)
        json.Int(table.LargestFrame());
    else
        json.Null();
}

void PutWorstVertexJson(TJsonWriter& json, const TTarvo_Application& app,
                        const TFrameErrorTable& table, const std::vector<float>& worst)
{
    json.Key("worst_vertex");
    json.BeginArray();
    // worst is indexed by the table's row number, so it needs an entry for each row that is not
    // missing; the entry of a missing row is not read.
    for (int32_t f = 0; f < table.Count(); ++f) {
        if (table.State(f) == TFrameErrorState::Missing)
            json.Null();
        else
            json.Float(worst[static_cast<std::size_t>(f)]);
    }
    json.EndArray();
    const float size = FigureSize(app);
    json.Key("figure_size");
    json.Float(size);
    const TLargestWorstVertex largest = LargestWorstVertex(worst, table);
    const bool any = largest.Frame >= 0;
    json.Key("largest_worst_vertex");
    if (any)
        json.Float(largest.Distance);
    else
        json.Null();
    json.Key("largest_worst_vertex_percent");
    // The size test keeps a figure without extent from dividing by 0; the distance and its frame
    // are still written then. A distance of 0.5 on a figure of size 20 gives 0.5 * 100 / 20 = 2.5.
    if (any && size > 0)
        json.Float(largest.Distance * 100.0f / size);
    else
        json.Null();
    json.Key("largest_worst_vertex_frame");
    if (any)
        json.Int(largest.Frame);
    else
        json.Null();
}

void PutToleranceJson(TJsonWriter& json, const std::optional<TReportedTolerance>& tolerance)
{
    json.Key("tolerance");
    if (!tolerance) {
        json.Null();
        return;
    }
    json.BeginObject(TJsonLayout::Inline);
    // Two names cover the measure: Mean is "error", and whatever else the field holds is written
    // as "worst_vertex".
    json.Member("measure", tolerance->Measure == TErrorMeasure::Mean ? "error" : "worst_vertex");
    json.Key("value");
    json.Float(tolerance->Value);
    json.Key("percent");
    if (tolerance->Percent)
        json.Float(*tolerance->Percent);
    else
        json.Null();
    json.EndObject();
}

void PutWeightsJson(TJsonWriter& json, const TTarvo_Application& app)
{
    // The presence of a solved table picks the form. Without one, "weights" is the only member
    // written, so a reader must not expect max_active or frame_weights beside "blend".
    const auto table = app.SolvedWeights();
    json.Member("weights", table ? "solved" : "blend");
    if (!table) return;
    json.Key("max_active");
    // A MaxActive of 0 or below is written as null instead of as a number.
    if (table->MaxActive > 0)
        json.Int(table->MaxActive);
    else
        json.Null();
    json.Key("frame_weights");
    json.BeginArray(TJsonLayout::Lines);
    for (int32_t f = 0; f < table->Frames; ++f) {
        json.BeginArray();
        for (const float w : table->Row(f))
            json.Float(w);
        json.EndArray();
    }
    json.EndArray();
}

void WriteErrorsCsv(const std::string& path, const TTarvo_Application& app,
                    const TFrameErrorTable& table, const std::vector<float>& worst)
{
    std::string text = "frame,key,error,worst_vertex\n";
    for (int32_t f = 0; f < table.Count(); ++f) {
        // The key column is read from the frame itself, not from the table's state, and a null
        // frame counts as 0. The two cells after it follow the table.
        const TVorMesh* frame = app.Frame(f);
        const bool key = frame && frame->KeyFrame == 1;
        const std::string error = EntryText(table, f);
        const bool missing = table.State(f) == TFrameErrorState::Missing;
        // Cells of a missing frame stay empty but their commas remain, so each line has four
        // columns: a missing frame 7 that is no key frame becomes "7,0,,".
        text += std::to_string(f) + "," + (key ? "1" : "0") + "," +
                (error == "null" ? std::string() : error) + "," +
                (missing ? std::string() : JsonNumber(worst[static_cast<std::size_t>(f)])) + "\n";
    }
    // The text is complete before the output is touched, so an exception while building it leaves
    // the file as it was.
    WriteOutputFile(path, text);
}

void WriteErrorsPlot(const std::string& path, const TFrameErrorTable& table,
                     const std::optional<TReportedTolerance>& tolerance,
                     const std::vector<float>& worst)
{
    std::string extension = LowerCaseExtension(path);
    // A stream takes the text form unless its name asks for a PNG.
    if (IsStreamOutput(path) && extension != ".png") extension = ".svg";
    // Checked before any layout or drawing, so a wrong name costs no work and creates no file.
    if (extension != ".svg" && extension != ".png")
        throw TVorError("The plot " + path + " must end in .svg or .png");
    // Rows start at -1, the layout's sign for "no error", and missing frames keep it. Starting at
    // 0 would make them look like frames without error.
    std::vector<float> errors(static_cast<std::size_t>(table.Count()), -1.0f);
    std::vector<bool> keys(errors.size(), false);
    for (int32_t f = 0; f < table.Count(); ++f) {
        const auto i = static_cast<std::size_t>(f);
        keys[i] = table.State(f) == TFrameErrorState::Key;
        if (table.State(f) != TFrameErrorState::Missing) errors[i] = table.Error(f);
    }
    // The lengths must agree because the loop below reads worst at each row that has an error;
    // otherwise the bars stay with the mean error.
    const bool byWorst = tolerance && tolerance->Measure == TErrorMeasure::WorstVertex &&
                         worst.size() == errors.size();
    float largest = table.Largest();
    int32_t largestFrame = table.LargestFrame();
    if (byWorst) {
        // Only rows that already carry a value are replaced, so the -1 of missing frames survives
        // the change of measure.
        for (std::size_t i = 0; i < errors.size(); ++i)
            if (errors[i] >= 0.0f) errors[i] = worst[i];
        // The largest value and its frame change along with the bars; otherwise the caption would
        // quote a mean error above a plot of worst vertices.
        const TLargestWorstVertex most = LargestWorstVertex(worst, table);
        largest = most.Distance;
        largestFrame = most.Frame;
    }
    const std::optional<float> line =
        tolerance ? std::optional<float>(tolerance->Value) : std::nullopt;
    const TErrorPlot plot = LayoutErrorPlot(
        errors, keys, line, largest, largestFrame,
        LargestValueCaption(byWorst ? TErrorMeasure::WorstVertex : TErrorMeasure::Mean));
    // Both forms are made from the one laid-out plot. The PNG encoder must get the same width and
    // height the pixels were drawn with, as the byte buffer carries no size of its own.
    const std::string bytes = extension == ".svg"
                                  ? ErrorPlotSvg(plot)
                                  : EncodePng(ErrorPlotPixels(plot), plot.Width, plot.Height);
    WriteOutputFile(path, bytes);
}
