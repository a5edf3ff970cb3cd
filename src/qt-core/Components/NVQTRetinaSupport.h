// Resource paths of images in a normal and a double-density ("@2x") variant, and file-name
// splitting. Nothing checks that the files exist.
//
// Threads: any thread (no state).
#pragma once

#include <string>
#include <utility>

class QWidget;

class NVQTRetinaSupport {
public:
    // folder + "/" + name + "@2x." + extension
    static std::string GetRetinaImageStr(const std::string& name, const std::string& folder, const std::string& extension);
    // folder + "/" + name + "." + extension
    static std::string GetNormalImageStr(const std::string& name, const std::string& folder, const std::string& extension);
    // Empty for a null widget; the "@2x" path when the widget's device pixel ratio is above 1.0.
    static std::string GetImageStr(const QWidget* widget, const std::string& name, const std::string& folder,
                                   const std::string& extension);
    static std::string GetImageStr(const std::string& name, const std::string& folder, const std::string& extension,
                                   bool retina);
    // Split at the last "."; two empty strings when there is none or it is the first or last
    // character.
    static std::pair<std::string, std::string> GetNameAndExtensionFromFileName(const std::string& fileName);
};
