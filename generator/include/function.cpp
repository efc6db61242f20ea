#include "function.h"

#include <charconv>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

#include "bdd/Descriptor.h"
#include "bdd/Drug.h"
#include "bdd/EventSequence.h"
#include "bdd/Gesture.h"
#include "bdd/errors.h"
#include "bdd/serialization.h"

namespace
{

const char* const rule = "===================================";

// Deeper grammars than this are refused while they are read: every stage that walks or prints the
// grammar recurses once per level, and no surgery needs more than a handful of levels.
constexpr std::size_t max_grammar_depth = 1000;

// Builds the document as the library's own reader does, counting the objects and arrays open.
class Depth_limited_reader : public nlohmann::detail::json_sax_dom_parser<nlohmann::json>
{
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

  public:
    explicit Depth_limited_reader(nlohmann::json& document) : Base(document, true) {}

    bool start_object(std::size_t elements) { return Enter() && Base::start_object(elements); }
    bool start_array(std::size_t elements) { return Enter() && Base::start_array(elements); }
    bool end_object() { return Leave() && Base::end_object(); }
    bool end_array() { return Leave() && Base::end_array(); }

  private:
    bool Enter()
    {
        if (++depth_ > max_grammar_depth)
            throw std::runtime_error("objects and arrays nested deeper than " +
                                     std::to_string(max_grammar_depth) + " levels");
        return true;
    }
    bool Leave()
    {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
};

} // namespace

void Print_banner(const std::string& title)
{
    std::cout << '\n' << rule << '\n' << title << '\n' << rule << '\n';
}

// --- Surgery grammar -------------------------------------------------------------------------------

nlohmann::json Read_grammar_json(const std::string& file_surgery_parameters_name)
{
    nlohmann::json grammar;
    std::ifstream file(file_surgery_parameters_name);
    if (!file) {
        std::cout << "ERROR: File \"surgery_parameters.json\" opening impossible." << '\n';
        return grammar;
    }
    const std::string context = "grammar file \"" + file_surgery_parameters_name + "\"";
    try {
        // The first JSON value; what follows it is not read.
        Depth_limited_reader reader(grammar);
        nlohmann::json::sax_parse(file, &reader, nlohmann::json::input_format_t::json, false);
    } catch (const std::exception& e) {
        bdd::library_failure(context, e);
    }
    return grammar;
}

void Print_grammar_recap(const nlohmann::json& grammar)
{
    Print_banner("Grammar structure ");
    Recursive_json_print(grammar, 0);
    std::cout << rule << "\n\n";
}

void Recursive_json_print(const nlohmann::json& grammar, std::size_t tab)
{
    std::string indent;
    for (std::size_t level = 0; level < tab; ++level)
        indent += "| \t";

    if (grammar.is_object()) {
        for (auto member = grammar.begin(); member != grammar.end(); ++member) {
            std::cout << indent << member.key() << " : " << member.value().size() << " events" << '\n';
            Recursive_json_print(member.value(), tab + 1);
        }
    } else if (grammar.is_array()) {
        for (const auto& element : grammar)
            std::cout << indent << " : " << element.dump() << '\n';
    }
}

// --- Weighted draw ---------------------------------------------------------------------------------

namespace
{

std::optional<std::mt19937>& Repeatable_seeds()
{
    static std::optional<std::mt19937> engine;
    return engine;
}

} // namespace

void Use_repeatable_draws(std::optional<std::uint32_t> seed)
{
    if (seed)
        Repeatable_seeds().emplace(*seed);
    else
        Repeatable_seeds().reset();
}

std::optional<std::uint32_t> Repeatable_seed_from_environment()
{
    const char* text = std::getenv("ORDALYS_SEED");
    if (text == nullptr || *text == '\0') return std::nullopt;
    const std::string value = text;
    std::uint32_t seed = 0;
    const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), seed);
    bdd::require(status == std::errc() && end == value.data() + value.size(),
                 "ORDALYS_SEED must be a decimal number from 0 to 4294967295, not \"" + value + "\"");
    return seed;
}

std::uint32_t Next_draw_seed()
{
    if (auto& engine = Repeatable_seeds()) return static_cast<std::uint32_t>((*engine)());
    try {
        std::random_device source("default");
        return source();
    } catch (const std::exception& e) {
        bdd::library_failure("system random source \"default\"", e);
    }
}

double Draw_canonical(std::uint32_t seed)
{
    std::minstd_rand0 engine(seed);
    return std::generate_canonical<double, std::numeric_limits<double>::digits>(engine);
}

int choice(const std::vector<double>& event_probability)
{
    const double choose_value = Draw_canonical(Next_draw_seed());
    std::cout << choose_value << '\n';
    return Pick_in_intervals(choose_value, event_probability);
}

int Pick_in_intervals(double choose_value, const std::vector<double>& event_probability)
{
    int result = static_cast<int>(event_probability.size()); // no interval holds the value
    double buffer = 0;
    for (std::size_t j = 0; j < event_probability.size(); ++j) {
        if (choose_value >= buffer && event_probability[j] + buffer > choose_value) {
            std::cout << "Proba " << j << " picked" << '\n';
            result = static_cast<int>(j);
        }
        buffer = event_probability[j] + buffer;
    }
    return result;
}

// --- Patient ---------------------------------------------------------------------------------------

namespace
{

struct Integer_key {
    const char* key;
    int structure_patient::*field;
};

constexpr Integer_key integer_keys[] = {
    {"#age", &structure_patient::age},
    {"#hight", &structure_patient::hight},
    {"#weight", &structure_patient::weight},
};

// A base-10 integer read from the start of the line (leading blanks skipped, sign allowed, the rest
// ignored).
int Patient_integer(const std::string& value, const std::string& key, const std::string& context)
{
    try {
        return std::stoi(value);
    } catch (const std::invalid_argument&) {
        bdd::precondition(context + ": the value of " + key + " is not an integer: \"" + value + "\"");
    } catch (const std::out_of_range&) {
        bdd::precondition(context + ": the value of " + key + " is out of the 32-bit integer range: \"" +
                          value + "\"");
    }
}

} // namespace

structure_patient Read_patient_parameters(const std::string& file_patient_parameters_name)
{
    structure_patient patient;
    std::ifstream file(file_patient_parameters_name);
    if (!file) {
        std::cout << "ERROR: File \"patient_parameters\"opening impossible." << '\n';
        return patient;
    }
    const std::string context = "patient file \"" + file_patient_parameters_name + "\"";

    std::string line;
    while (std::getline(file, line)) {
        if (line == "#sex") {
            std::string value; // no value line reads as an empty one
            std::getline(file, value);
            patient.sex = value.empty() ? '\0' : value.front();
            continue;
        }
        for (const auto& [key, field] : integer_keys) {
            if (line != key) continue;
            std::string value;
            bdd::require(static_cast<bool>(std::getline(file, value)),
                         context + ": the key " + line + " is on the last line, with no value line after it");
            patient.*field = Patient_integer(value, line, context);
            break;
        }
    }
    bdd::require(!file.bad(), context + " could not be read");
    return patient;
}

void Print_patient(const structure_patient& patient)
{
    Print_banner("Patient parameters ");
    std::cout << "Age : " << patient.age << " yo" << '\n';
    std::cout << "Sex : " << patient.sex << '\n';
    std::cout << "Hight : " << patient.hight << " cm" << '\n';
    std::cout << "Weight : " << patient.weight << " kg" << '\n';
    std::cout << rule << "\n\n";
}

double Drug_dose(const std::string& /*event_id*/, const structure_patient& /*patient*/)
{
    return 0;
}

// --- Database paths --------------------------------------------------------------------------------

void Check_drug_path(const std::string& drug)
{
    std::cout << drug << '\n';
}

void Check_action_path(const std::string& gesture)
{
    std::cout << gesture << '\n';
}

// --- Export ---------------------------------------------------------------------------------------

void Export_stage(const std::string& event_sequence, const std::string& drug, const std::string& gesture)
{
    Print_banner("Export ");
    std::cout << "\nSequence : " << event_sequence << '\n';
    Export_event_sequence_text(event_sequence);
    Export_event_sequence_bin(event_sequence, drug, gesture);
}

void Export_event_sequence_text(const std::string& event_sequence)
{
    std::ofstream file("event_sequence.txt", std::ios::binary | std::ios::trunc);
    if (file) {
        file << event_sequence;
        file.close(); // a failed write is reported like a file that does not open
    }
    if (file)
        std::cout << "\nSequence exported in text file : \"event_sequence.txt\"." << '\n';
    else
        std::cout << "ERROR: File \"trace.txt\" impossible to write." << '\n';
}

namespace
{

// A stem that could name a file outside its database folder.
bool Unsafe_stem(const std::string& stem)
{
    return stem == "." || stem == ".." || stem.find('/') != std::string::npos ||
           stem.find('\0') != std::string::npos;
}

// Loads the event of `id` from `path` into `events`; false (after its message) when the file does not
// open. The archive library's refusals of an opened file stop the run.
template <class Kind>
bool Load_event(bdd::EventSequence& events, const std::string& id, const std::string& path)
{
    if (!std::ifstream(path)) {
        std::cout << "ERROR: File " << path << " opening impossible." << '\n';
        return false;
    }
    auto loaded = std::make_unique<Kind>();
    getFromFile(*loaded, path);
    events.events().push_back(loaded.get());
    loaded.release();
    std::cout << "id : " << id << " added." << '\n';
    return true;
}

// One identifier of the sequence: prints its line and loads its event; false when it failed.
bool Export_token(bdd::EventSequence& events, const std::string& id, const std::string& drug,
                  const std::string& gesture, const std::string& descriptors)
{
    const std::size_t dash = id.find('-');
    const std::string type = id.substr(0, dash);
    const std::string stem = dash == std::string::npos ? id : id.substr(dash + 1);

    if (type.size() == 3 && type.front() == 'A') {
        std::cout << "Event type action(A), ";
        const std::string subtype = type.substr(1);
        if (subtype == "DG" && !Unsafe_stem(stem)) {
            std::cout << "subtype drug(DG), ";
            return Load_event<Drug>(events, id, drug + "/" + stem + ".bin");
        }
        if (subtype == "GE" && !Unsafe_stem(stem)) {
            std::cout << "subtype gesture(GE), ";
            return Load_event<Gesture>(events, id, gesture + "/" + stem + ".bin");
        }
    } else if (type == "D") {
        std::cout << "Event type descriptor(d), ";
        if (!Unsafe_stem(stem)) return Load_event<Descriptor>(events, id, descriptors + "/" + stem + ".bin");
    }
    std::cout << "ERROR: impossible to read event id " << id << '\n';
    return false;
}

} // namespace

Sequence_load Load_sequence_events(const std::string& event_sequence, const std::string& drug,
                                   const std::string& gesture, const std::string& descriptors,
                                   bdd::EventSequence& events)
{
    Sequence_load load;
    std::size_t start = 0; // the remaining text begins here
    bool stop = false;
    while (!stop) {
        ++load.event_nb;
        std::cout << load.event_nb << " - ";
        const std::size_t bar = event_sequence.find('|', start);
        const std::string id = event_sequence.substr(start, bar == std::string::npos ? bar : bar - start);
        if (!Export_token(events, id, drug, gesture, descriptors)) load.missing.push_back(id);
        if (bar == std::string::npos)
            stop = true;
        else
            start = bar + 1;
    }
    return load;
}

void Export_event_sequence_bin(const std::string& event_sequence, const std::string& drug,
                               const std::string& gesture)
{
    if (event_sequence.empty()) {
        std::cout << "ERROR: event sequence is empty, impossible to serialize." << '\n';
        return;
    }
    std::cout << "\n======== Sequence serialisation ========" << '\n';

    bdd::EventSequence event;
    const Sequence_load load = Load_sequence_events(event_sequence, drug, gesture, "descriptors", event);
    const int event_nb = load.event_nb;
    const std::size_t error = load.missing.size();

    if (error != 0) {
        event.clear();
        std::cout << "\nERROR: event sequence have " << error << " errors on a " << event_nb
                  << " events sequence" << '\n';
        std::cout << "ERROR: Impossible to serialize." << '\n';
        return;
    }
    std::cout << "All the " << event_nb << " event has been added to the event vector." << '\n';
    std::cout << "\nSequence can now be serialized." << '\n';
    saveIntoFile(event.events(), "event_sequence.bin");
    std::cout << "Sequence exported in bin file : \"event_sequence.bin\"." << '\n';
    event.clear();

    getFromFile(event.events(), "event_sequence.bin");
    if (!event.empty()) {
        std::cout << "Sequence check ok !" << '\n';
        event.clear();
    } else {
        std::cout << "Error in the sequence !" << '\n';
    }
}
