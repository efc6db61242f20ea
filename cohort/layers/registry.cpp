#include "layers/registry.h"

#include <stdexcept>

#include "layers/clinician/clinician_layer.h"
#include "layers/monitor/monitor_layer.h"
#include "layers/physiology/physiology_layer.h"
#include "layers/population/population_layer.h"

namespace cohort {

namespace {

std::vector<LayerKind>& kinds()
{
    // The built-in layers: their tables in this order after the core ones.
    static std::vector<LayerKind> registered = {monitor_layer(), population_layer(), physiology_layer(),
                                                clinician_layer()};
    return registered;
}

}  // namespace

const std::vector<LayerKind>& layer_kinds()
{
    return kinds();
}

void add_layer_kind(LayerKind kind)
{
    for (const LayerKind& other : kinds())
        if (other.name == kind.name || other.tag == kind.tag)
            throw std::invalid_argument("the layer \"" + kind.name + "\" takes the name or the stream tag of " +
                                        "the layer \"" + other.name + "\"");
    kinds().push_back(std::move(kind));
}

const LayerKind& layer_kind(const std::string& name)
{
    for (const LayerKind& kind : kinds())
        if (kind.name == name) return kind;
    throw std::invalid_argument("no layer \"" + name + "\"");
}

std::vector<std::string> layers_given(const std::map<std::string, std::string>& files)
{
    std::vector<std::string> names;
    for (const LayerKind& kind : kinds()) {
        const auto file = files.find(kind.name);
        if (file != files.end() && !file->second.empty()) names.push_back(kind.name);
    }
    return names;
}

std::vector<std::string> layer_tables(const std::vector<std::string>& layers)
{
    std::vector<std::string> tables;
    for (const std::string& name : layers) {
        const LayerKind& kind = layer_kind(name);
        tables.insert(tables.end(), kind.tables.begin(), kind.tables.end());
    }
    return tables;
}

}  // namespace cohort
