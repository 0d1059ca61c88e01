/*
 * Here PrepareExport answers false without asking anything, and ExportTransport throws a TVorError
 * for any path.
 */
#include "mesh/VorError.h"
#include "project/TTarvo_Application.h"

// Placeholder until the export lands.
void TTarvo_Application::AssignExportNames() {}
bool TTarvo_Application::PrepareExport() { return false; }
void TTarvo_Application::ExportTransport(const std::string& path)
{
    throw TVorError("Export is not available yet");
}
