#pragma once
// The export formats as the window offers them: one caption each, used both as the Export
// page's choice and as the save dialog's file type, in the order the core lists the formats.
#include "export/ExportFormats.h"

#include <QString>

// "MAXScript and 3DS Export (*.ms)", "glTF binary (*.glb)", ...
QString ExportFilterOf(TExportFormat format);
// Every caption, separated by ";;" as the file dialog takes them.
QString ExportFilters();
// The format of a caption; otherwise when it is none of them.
TExportFormat FormatOfFilter(const QString& filter, TExportFormat otherwise);
// Which programs read the format, for the choice's hint.
QString ExportFormatReaders(TExportFormat format);
