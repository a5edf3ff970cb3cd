// A test host for the control-surface profile export: builds a configuration of input groups
// and runs the named layouts one after another, printing "PATH <zip>" or "ERROR <why>" for
// each. Arguments: pairs of a layout (PL, XL, DIAL, MINI, EMPTY) and a count of inputs; the
// first input's display name is not ASCII. The host then waits for standard input to close.
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "control-surface/NVTSPadlumePage.h"
#include "control-surface/NVTSPadlumeProfileBuilder.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string layout = argv[i];
        const int count = std::atoi(argv[i + 1]);
        auto manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
        auto configuration = manager->GetActiveConfiguration();
        for (int n = 0; n < count; ++n) {
            const std::string id = "In" + std::to_string(n);
            const std::string name = n == 0 ? "Mikrofon \xc3\xbc \"1\"" : "Input " + std::to_string(n);
            configuration->insertInput(std::make_shared<NVTSInputConfigurationGroup>(id, name), uint64_t(n));
        }
        NVTSPadlumeProfileBuilder builder(manager);
        std::string path;
        if (layout == "PL")
            path = builder.CreatePLProfile();
        else if (layout == "XL")
            path = builder.CreatePLXLProfile();
        else if (layout == "DIAL")
            path = builder.CreatePLDialProfile();
        else if (layout == "MINI")
            path = builder.CreatePLMiniProfile();
        else if (layout == "EMPTY")
            path = builder.BuildProfile({});
        if (path.empty())
            std::printf("ERROR %s\n", builder.GetLastError().c_str());
        else
            std::printf("PATH %s\n", path.c_str());
        std::fflush(stdout);
    }
    // The last export's folder lives until the program ends: wait for the test to close stdin.
    for (int c; (c = std::getchar()) != EOF;) {
    }
    return 0;
}
