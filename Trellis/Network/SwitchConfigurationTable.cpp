// The definitions of SwitchConfigurationTable.h. Every routing configuration
// that the mesh switches build by name.
#include "Trellis/Network/SwitchConfigurationTable.h"

#include "Trellis/Network/OspreyNetworkSwitchOptions.h"
#include "Trellis/Network/SwitchConfigurationOptions.h"
#include "Util/NamedRows.h"

namespace {
template <class T>
SwitchConfigurationOptions* Make(OspreyNetworkSwitchOptions* switchOptions) {
  return MakeChild<T>(switchOptions);
}
}  // namespace

const SwitchConfigurationRow kSwitchConfigurations[] = {
    {"aggressive", &Make<SwitchConfigurationOptions>},
};

const std::size_t kSwitchConfigurationCount = sizeof kSwitchConfigurations / sizeof kSwitchConfigurations[0];

const SwitchConfigurationRow* FindSwitchConfiguration(const std::string& name) {
  return FindNamedRow(kSwitchConfigurations, name);
}
