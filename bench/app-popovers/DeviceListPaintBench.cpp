// One paint of a 50-row device list (input-group badges, "used in another channel" badges,
// check boxes) through the list's delegate, offscreen. "cached" keeps the badge and check-box
// renderings in the pixmap cache between paints; "uncached" empties the cache before each
// paint, so every badge and check box is rendered from its SVG again.

#include "app/popovers/NVTSDeviceListModel.h"
#include "app/popovers/NVTSDeviceListView.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"

#include <QApplication>
#include <QPixmapCache>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const char* const kGroups[] = {"Tessaro System", "Tessaro Music", "Tessaro Browser", "Tessaro Voice Chat",
                               "Tessaro SFX",    "Tessaro Game",  "Tessaro Aux 1",   "Tessaro Aux 2"};

struct List {
    List()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        AppWidgetsTest::start();
        model = std::make_unique<NVTSDeviceListModel>();
        for (int i = 0; i < 50; ++i) {
            const std::string group = kGroups[i % 8];
            QIcon badge;
            badge.addPixmap(model->iconForInputGroup(group));
            NVTSDeviceListItem row(QStringLiteral("Device %1").arg(i), i % 10 == 0, QString(),
                                   "device-" + std::to_string(i), NVTSEngineItemType(i % 2 ? 3 : 5), badge, true,
                                   i % 3 == 0, true, false, false, false,
                                   i % 4 == 0 ? NVTSDeviceListItem::AdditionalInfoType::UsedInOtherInputGroup
                                              : NVTSDeviceListItem::AdditionalInfoType::None,
                                   i % 4 == 0 ? group : std::string());
            model->addItem(row);
        }
        view = std::make_unique<NVTSDeviceListView>();
        view->setModel(model.get());
        view->resize(300, 50 * 24 + 200);
        view->show();
    }
    std::unique_ptr<NVTSDeviceListModel> model;
    std::unique_ptr<NVTSDeviceListView> view;
};

List& list()
{
    static List instance;
    return instance;
}

void BM_PaintDeviceList(benchmark::State& state)
{
    const bool cached = state.range(0) != 0;
    List& l = list();
    QImage canvas(l.view->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (!cached)
            QPixmapCache::clear();
        l.view->viewport()->render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.SetLabel(cached ? "cached" : "uncached");
}
BENCHMARK(BM_PaintDeviceList)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
