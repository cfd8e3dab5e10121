#include "app/core/ShowGENUnit_Package.h"

#include <filesystem>

#include "platform/Files.h"

namespace app {

namespace {

std::string withSlash(const std::string& folder)
{
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

} // namespace

std::string PackageTargetFolder(const std::string& chosenFolder)
{
    return withSlash(chosenFolder) + kPackageFolderName;
}

std::vector<TPackageFile> PackageFiles(const std::string& programPath,
                                       const std::string& catalogueFileName,
                                       const std::string& targetFolder)
{
    const std::filesystem::path folder = std::filesystem::path(programPath).parent_path();
    const std::string program = withSlash(folder.empty() ? std::string(".") : folder.string());
    const std::string target = withSlash(targetFolder);
    using platform::FindCaseVariant;
    return {
        {FindCaseVariant(program + kLauncherFileName), FindCaseVariant(target + "Vortil")},
        {programPath, FindCaseVariant(target + "Vortil.DLL")},
        {catalogueFileName, FindCaseVariant(target + "Vortil.VRT")},
        {FindCaseVariant(program + "Vortil.typ"), FindCaseVariant(target + "Vortil.typ")},
    };
}

} // namespace app
