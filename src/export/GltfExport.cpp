#include "export/GltfExport.h"

#include "mesh/VorError.h"

std::vector<std::string> ExportGltf(TTarvo_Application&, const std::string& path, bool,
                                    const TModernExportOptions&)
{
    throw TVorError("The glTF export of " + path + " is not built yet");
}
