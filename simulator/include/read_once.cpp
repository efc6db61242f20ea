#include "read_once.h"

#include <utility>

#include "bdd/serialization.h"

namespace {

ReadOnceArchives* current_store = nullptr;

}  // namespace

ReadOnceArchives::ReadOnceArchives() : previous_(current_store)
{
    current_store = this;
}

ReadOnceArchives::~ReadOnceArchives()
{
    current_store = previous_;
}

const std::vector<Event*>& ReadOnceArchives::sequence(const std::string& file)
{
    auto found = sequences_.find(file);
    if (found == sequences_.end()) {
        bdd::EventSequence read;
        getFromFile(read.events(), file);
        found = sequences_.emplace(file, std::move(read)).first;
    }
    return found->second.events();
}

const Drug& ReadOnceArchives::maintenance_template(const std::string& file)
{
    auto found = templates_.find(file);
    if (found == templates_.end()) {
        auto read = std::make_unique<Drug>();
        getFromFile(*read, file);
        found = templates_.emplace(file, std::move(read)).first;
    }
    return *found->second;
}

void read_sequence(std::vector<Event*>& events, const std::string& file)
{
    if (current_store == nullptr) {
        getFromFile(events, file);
        return;
    }
    copy_sequence(current_store->sequence(file), events);
}

void copy_sequence(const std::vector<Event*>& sequence, std::vector<Event*>& events)
{
    // Room first: no push_back below can fail and lose its copy.
    events.reserve(events.size() + sequence.size());
    for (const Event* event : sequence) events.push_back(event->clone().release());
}

std::unique_ptr<Drug> read_maintenance_template(const std::string& file)
{
    if (current_store == nullptr) {
        auto drug = std::make_unique<Drug>();
        getFromFile(*drug, file);
        return drug;
    }
    return std::make_unique<Drug>(current_store->maintenance_template(file));
}
