/*
 * Builds image paths by joining strings; the widget overload only turns the pixel ratio into a
 * flag and leaves the choice of variant to the other overload.
 */
#include "qt-core/Components/NVQTRetinaSupport.h"

#include "portable-core/log/DebugPrint.h"

#include <QWidget>

NPL_DBG_MODULE("NVQTRetinaSupport");

std::string NVQTRetinaSupport::GetRetinaImageStr(const std::string& name, const std::string& folder,
                                                 const std::string& extension) {
    return folder + "/" + name + "@2x." + extension;
}

std::string NVQTRetinaSupport::GetNormalImageStr(const std::string& name, const std::string& folder,
                                                 const std::string& extension) {
    return folder + "/" + name + "." + extension;
}

std::string NVQTRetinaSupport::GetImageStr(const QWidget* widget, const std::string& name, const std::string& folder,
                                           const std::string& extension) {
    if (widget == nullptr) return {};
    // Any ratio above 1.0 takes the double-density image: 1.25 already does, exactly 1.0 does not.
    return GetImageStr(name, folder, extension, widget->devicePixelRatioF() > 1.0);
}

std::string NVQTRetinaSupport::GetImageStr(const std::string& name, const std::string& folder,
                                           const std::string& extension, bool retina) {
    return retina ? GetRetinaImageStr(name, folder, extension) : GetNormalImageStr(name, folder, extension);
}

std::pair<std::string, std::string> NVQTRetinaSupport::GetNameAndExtensionFromFileName(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    // "logo.small.png" splits into "logo.small" and "png"; "logo", ".png" and "logo." all give the
    // empty pair.
    if (dot == std::string::npos || dot == 0 || dot + 1 == fileName.size()) return {};
    return {fileName.substr(0, dot), fileName.substr(dot + 1)};
}
