/*
 * Maps event classes to their names and loads archives with a check of what they hold. A load
 * first reads the file as the expected class, then compares the type codes of the result with that
 * class through class_of. When either step fails, the file is read again as the other kinds, so
 * that the error can name what it really holds. Only if none of them fits is the first reason
 * reported.
 */
#include "event_class.h"

#include <array>
#include <filesystem>
#include <fstream>

#include "bdd/Descriptor.h"
#include "bdd/Drug.h"
#include "bdd/Gesture.h"
#include "bdd/errors.h"
#include "bdd/serialization.h"

namespace eventdb {

namespace {

// Both class_named and held_instead walk this list, so a new class must be added here as well as
// in the switches. Its order is the order in which held_instead tries the classes.
constexpr std::array<EventClass, 3> all_classes{EventClass::Drug, EventClass::Gesture, EventClass::Descriptor};

// Reads `file` into `content`; throws std::runtime_error with the reason of a refusal.
template <class Content>
void read_archive(Content& content, const std::string& file)
{
    try {
        getFromFile(content, file);
    } catch (const bdd::Error& e) {
        throw std::runtime_error(bdd::archive_failure_reason(e.what(), file));
    }
}

template <class Kind>
std::unique_ptr<Event> read_as(const std::string& file)
{
    // The archive is read into a default-constructed object, so Kind needs a default constructor.
    auto event = std::make_unique<Kind>();
    read_archive(*event, file);
    return event;
}

// Reads `file` as `event_class`; throws std::runtime_error with the reason of a refusal.
std::unique_ptr<Event> read_as(const std::string& file, EventClass event_class)
{
    switch (event_class) {
    case EventClass::Drug: return read_as<Drug>(file);
    case EventClass::Gesture: return read_as<Gesture>(file);
    case EventClass::Descriptor: return read_as<Descriptor>(file);
    }
    throw std::logic_error("unknown event class");
}

bool holds_sequence(const std::string& file)
{
    // The sequence is read only to see whether it loads and is then dropped; any exception counts
    // as no.
    try {
        bdd::EventSequence sequence;
        read_archive(sequence.events(), file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Why `file` does not load as `expected` when it holds something else; none when it holds nothing
// that loads.
std::optional<std::string> held_instead(const std::string& file, std::optional<EventClass> expected)
{
    // The second half of the message. With Drug expected and a gesture found, the whole reads
    // "holds a Gesture, not a Drug".
    const std::string instead = expected ? std::string(", not a ") + class_name(*expected) : ", not an event sequence";
    for (const EventClass other : all_classes) {
        // An empty `expected` equals no class, so all three are tried when a sequence was wanted.
        if (other == expected) continue;
        try {
            // Loading without an error is not enough: the type codes must also agree with the
            // class tried.
            if (class_of(*read_as(file, other)) == other) return std::string("holds a ") + class_name(other) + instead;
        } catch (const std::exception&) {
        }
    }
    // Skipped when a sequence was expected, because the caller has just failed to read the file as
    // one.
    if (expected && holds_sequence(file)) return "holds an event sequence" + instead;
    return std::nullopt;
}

}  // namespace

const char* class_name(EventClass event_class)
{
    switch (event_class) {
    case EventClass::Drug: return "Drug";
    case EventClass::Gesture: return "Gesture";
    case EventClass::Descriptor: return "Descriptor";
    }
    return "?";
}

std::optional<EventClass> class_named(const std::string& name)
{
    for (const EventClass event_class : all_classes)
        if (name == class_name(event_class)) return event_class;
    return std::nullopt;
}

// Both the C++ type of the object and its codes must fit. A Drug object whose codes are "A" and
// "GE" gives none, not Gesture.
std::optional<EventClass> class_of(const Event& event)
{
    if (const auto* drug = dynamic_cast<const Drug*>(&event))
        if (drug->get_typeE() == "A" && drug->get_typeA() == "DG") return EventClass::Drug;
    if (const auto* gesture = dynamic_cast<const Gesture*>(&event))
        if (gesture->get_typeE() == "A" && gesture->get_typeA() == "GE") return EventClass::Gesture;
    if (dynamic_cast<const Descriptor*>(&event) && event.get_typeE() == "D") return EventClass::Descriptor;
    return std::nullopt;
}

std::unique_ptr<Event> load_database_file(const std::string& file, EventClass expected)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error)) throw LoadError("no such file");
    if (!std::ifstream(file)) throw LoadError("cannot be opened");
    std::unique_ptr<Event> event;
    try {
        // The object always has the expected C++ type after this, whatever the file's codes say,
        // hence the class_of check below.
        event = read_as(file, expected);
    } catch (const std::exception& e) {
        throw LoadError(held_instead(file, expected).value_or(e.what()));
    }
    // An empty result of class_of also differs from `expected`, so inconsistent codes are refused
    // here too.
    if (class_of(*event) != expected) {
        throw LoadError(held_instead(file, expected)
                            .value_or(std::string("holds a ") + class_name(expected) + " whose type codes are \"" +
                                      event->get_event_type() + "\""));
    }
    return event;
}

bdd::EventSequence load_sequence_file(const std::string& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error)) throw LoadError("no such file");
    bdd::EventSequence sequence;
    try {
        read_archive(sequence.events(), file);
    } catch (const std::exception& e) {
        throw LoadError(held_instead(file, std::nullopt).value_or(e.what()));
    }
    // Stops at the first inconsistent event and gives its position counted from 0. An empty
    // sequence passes.
    for (std::size_t i = 0; i < sequence.size(); ++i)
        if (!class_of(*sequence[i]))
            throw LoadError("event " + std::to_string(i) + " has the type codes \"" + sequence[i]->get_event_type() +
                            "\", which do not match its class");
    return sequence;
}

}  // namespace eventdb
