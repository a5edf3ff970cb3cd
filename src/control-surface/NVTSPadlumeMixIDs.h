// The mix identifier with which the control-surface application addresses every mix at once.
#pragma once

namespace NVTSPadlumeMixIDs {

inline constexpr char kMixAll[] = "com.norvane.mix.all";

}  // namespace NVTSPadlumeMixIDs
