#include "read_once.h"

#include <typeinfo>
#include <utility>

#include "bdd/Descriptor.h"
#include "bdd/Gesture.h"
#include "bdd/errors.h"
#include "bdd/serialization.h"

namespace {

ReadOnceArchives* current_store = nullptr;

// A deep copy of `event`, of its own class (the classes that a sequence archive may hold).
std::unique_ptr<Event> copy_event(const Event& event)
{
    if (typeid(event) == typeid(Drug)) return std::make_unique<Drug>(static_cast<const Drug&>(event));
    if (typeid(event) == typeid(Gesture)) return std::make_unique<Gesture>(static_cast<const Gesture&>(event));
    if (typeid(event) == typeid(Descriptor))
        return std::make_unique<Descriptor>(static_cast<const Descriptor&>(event));
    bdd::precondition("function read_sequence, event " + event.get_id() + " is of a class that cannot be copied");
}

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
    events.reserve(events.size() + sequence.size());
    for (const Event* event : sequence) {
        std::unique_ptr<Event> copy = copy_event(*event);
        events.push_back(copy.get());
        copy.release();
    }
}

Drug read_maintenance_template(const std::string& file)
{
    if (current_store == nullptr) {
        Drug drug;
        getFromFile(drug, file);
        return drug;
    }
    return Drug(current_store->maintenance_template(file));
}
