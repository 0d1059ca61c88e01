/*
 * Maps each export format to its dialog caption and back, and to a hint about its readers. The
 * caption doubles as the identity of the format: FormatOfFilter regenerates the captions and
 * compares them, so no second table has to be kept in step.
 */
#include "ui/ExportChoices.h"

#include <QStringList>

QString ExportFilterOf(TExportFormat format)
{
    switch (format) {
    case TExportFormat::MaxScript:
        return QStringLiteral("MAXScript and 3DS Export (*.ms)");
    case TExportFormat::Glb:
        return QStringLiteral("glTF binary (*.glb)");
    case TExportFormat::Gltf:
        return QStringLiteral("glTF (*.gltf)");
    case TExportFormat::Pc2:
        return QStringLiteral("PC2 point cache (*.pc2)");
    case TExportFormat::Mdd:
        return QStringLiteral("MDD point cache (*.mdd)");
    }
    // A format added to the list without a case above would get an empty caption, and an empty
    // filter text would then match it.
    return {};
}

QString ExportFilters()
{
    QStringList filters;
    // The dialog's entries follow the order of kExportFormats.
    for (const TExportFormat format : kExportFormats)
        filters << ExportFilterOf(format);
    return filters.join(QStringLiteral(";;"));
}

TExportFormat FormatOfFilter(const QString& filter, TExportFormat otherwise)
{
    for (const TExportFormat format : kExportFormats)
        if (filter == ExportFilterOf(format)) return format;
    return otherwise;
}

QString ExportFormatReaders(TExportFormat format)
{
    switch (format) {
    case TExportFormat::MaxScript:
        return QStringLiteral("3ds Max runs the script; it reads the .3ds file and the material "
                              "library beside it.");
    case TExportFormat::Glb:
    case TExportFormat::Gltf:
        return QStringLiteral("Blender, Godot, Unity and Unreal (through their glTF importers), "
                              "three.js and Babylon.js read glTF 2.0 with its morph targets.");
    case TExportFormat::Pc2:
        return QStringLiteral("3ds Max (Point Cache modifier) and Blender (Mesh Cache modifier) "
                              "play the PC2 cache on the .obj mesh written beside it.");
    case TExportFormat::Mdd:
        return QStringLiteral("LightWave and Blender (Mesh Cache modifier) play the MDD cache on "
                              "the .obj mesh written beside it.");
    }
    return {};
}
