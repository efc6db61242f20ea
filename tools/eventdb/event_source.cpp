/*
 * Builds the model's events from a parsed source document. read_source takes the top-level lists,
 * and each entry passes through read_event to the reader of its class, which reads the members,
 * builds the impacts and then calls the model's constructor. The results are collected as archive
 * files in memory: one per database entry, and one for the whole sequence. Problems are reported
 * with the place of the entry, including refusals by the model, which by_the_model translates.
 * Nothing is written to disk here.
 */
#include "event_source.h"

#include <map>
#include <optional>
#include <utility>

#include "bdd/ImpactDrug.h"
#include "bdd/ImpactGest.h"
#include "bdd/errors.h"
#include "event_files.h"

namespace eventdb {

namespace {

// Runs `make` (a constructor or setter of the model) for the entry at `where`.
template <class Make>
auto by_the_model(const std::string& where, Make make)
{
    // Only bdd::Error is translated, so that the refusal gains the place of the entry; other
    // exceptions pass through unchanged.
    try {
        return make();
    } catch (const bdd::Error& e) {
        throw SourceError(where, std::string("refused by the model:\n") + e.what());
    }
}

// An impact kind whose sample_index can be brought to an archived value the way the model brings
// it there: activation (index 0), then one evaluation step per sample. The activation state that
// this leaves is not archived; the copy of the plain kind carries the whole record.
template <class Kind>
class ResumedImpact : public Kind {
public:
    using Kind::Kind;
    // resume_at(0) only activates; resume_at(2) activates and then advances twice. A negative
    // index must not be passed, since even then the impact would be activated.
    void resume_at(int sample_index)
    {
        this->activate_impact(0, 0.0f, 0, "s");
        for (int i = 0; i < sample_index; ++i) this->advance_sample_index();
    }
};

enum class ImpactKind { Drug, Gest };

// The names are those that dump_impact writes as "kind". An unknown name gives none, and the
// caller words the refusal.
std::optional<ImpactKind> impact_kind_named(const std::string& name)
{
    if (name == "ImpactDrug") return ImpactKind::Drug;
    if (name == "ImpactGest") return ImpactKind::Gest;
    return std::nullopt;
}

// The constructors of the model, chosen from the kind and the trend as the model defines them:
// ImpactDrug 0 nine arguments, 1 with cstat, otherwise thirteen; ImpactGest 2 and 3 with varLin,
// otherwise thirteen. The model refuses a trend that its constructor does not take.
enum class ImpactForm { Nine, WithCstat, WithVarLin, Thirteen };

// Used both when the members are checked and when the constructor is chosen, so the two cannot
// disagree. Trend 1 gives WithCstat for a drug but Thirteen for a gesture impact.
ImpactForm impact_form(bool drug, int trend)
{
    if (drug) return trend == 0 ? ImpactForm::Nine : trend == 1 ? ImpactForm::WithCstat : ImpactForm::Thirteen;
    return trend == 2 || trend == 3 ? ImpactForm::WithVarLin : ImpactForm::Thirteen;
}

// Every member of an impact entry.
struct ImpactArguments {
    std::string parameter;
    Range<int> delay{};
    std::string delay_unity;
    Range<int> plateau{};
    std::string plateau_unity;
    int trend = 0;
    int trendE = 0;
    Range<float> quant{};
    Range<float> objective{};
    // Stays 0 unless the form takes it; the same holds for varLin below.
    float cstat = 0;
    float varLin = 0;
    std::string varLin_unity;
    // The drawn values, when given.
    std::optional<int> delay_value, plateau_value;
    std::optional<float> quant_value, objective_value;
    // -1 leaves the impact unactivated.
    int sample_index = -1;
};

template <class T, class Read>
std::optional<T> optional_member(Entry& entry, const char* key, Read read)
{
    // Keeps a missing member apart from one that is given with its default value: a given -1 still
    // reaches the model's setter.
    if (!entry.has(key)) return std::nullopt;
    return read(key);
}

// Reads the members that the form takes and refuses the others.
ImpactArguments read_impact_arguments(Entry& entry, bool drug)
{
    ImpactArguments a;
    a.parameter = entry.text("parameter");
    a.trend = entry.integer("trend");
    a.trendE = entry.integer("trendE");
    a.delay = entry.int_range("delay");
    a.delay_unity = entry.text("delay_unity");
    a.plateau = entry.int_range("plateau");
    a.plateau_unity = entry.text("plateau_unity");
    // A missing range counts as [0, 0], which every form accepts.
    a.quant = entry.float_range("quant", {0, 0});
    a.objective = entry.float_range("objective", {0, 0});

    // The form depends on the trend, so it can be chosen only now; it decides which of the
    // remaining members are allowed.
    const ImpactForm form = impact_form(drug, a.trend);
    const std::string trend = "trend " + std::to_string(a.trend);
    // The shorter constructors have no arguments for these ranges, so other values would be lost
    // without notice. An ImpactDrug of trend 1 with "quant": [0, 5] is refused, while [0, 0] is
    // accepted.
    if (form != ImpactForm::Thirteen && !(a.quant.inf == 0 && a.quant.sup == 0 && a.objective.inf == 0 &&
                                          a.objective.sup == 0))
        entry.refuse(trend + " takes no \"quant\" or \"objective\" range (only [0, 0])");
    if (form == ImpactForm::WithCstat) a.cstat = entry.number("cstat");
    else if (entry.has("cstat")) entry.refuse("\"cstat\" belongs to an ImpactDrug of trend 1 only");
    // Both members are required together for this form, and either one alone is enough for a
    // refusal in the others.
    if (form == ImpactForm::WithVarLin) {
        a.varLin = entry.number("varLin");
        a.varLin_unity = entry.text("varLin_unity");
    } else if (entry.has("varLin") || entry.has("varLin_unity")) {
        entry.refuse("\"varLin\" and \"varLin_unity\" belong to an ImpactGest of trend 2 or 3 only");
    }

    a.delay_value = optional_member<int>(entry, "delay_value", [&](const char* key) { return entry.integer(key); });
    a.plateau_value = optional_member<int>(entry, "plateau_value", [&](const char* key) { return entry.integer(key); });
    a.quant_value = optional_member<float>(entry, "quant_value", [&](const char* key) { return entry.number(key); });
    a.objective_value =
        optional_member<float>(entry, "objective_value", [&](const char* key) { return entry.number(key); });
    // Unlike the drawn values this needs no optional, because -1 already says that there is
    // nothing to do.
    a.sample_index = entry.integer("sample_index", -1);
    if (a.sample_index < -1) entry.refuse("\"sample_index\" must be -1 (never activated) or at least 0");
    entry.finish();
    return a;
}

template <class Kind>
std::unique_ptr<ResumedImpact<Kind>> construct_impact(const ImpactArguments& a)
{
    // Passes the nine arguments common to all forms and appends the extra ones: none for Nine, one
    // for WithCstat, two for WithVarLin and four for Thirteen.
    const auto make = [&](auto... extra) {
        return std::make_unique<ResumedImpact<Kind>>(a.parameter, a.delay.inf, a.delay.sup, a.delay_unity,
                                                     a.plateau.inf, a.plateau.sup, a.plateau_unity, a.trend,
                                                     a.trendE, extra...);
    };
    constexpr bool drug = std::is_same_v<Kind, ImpactDrug>;
    const ImpactForm form = impact_form(drug, a.trend);
    // Decided at compile time, because each kind must be compiled only with the argument lists
    // that its own constructors take.
    if constexpr (drug) {
        if (form == ImpactForm::Nine) return make();
        if (form == ImpactForm::WithCstat) return make(a.cstat);
    } else {
        if (form == ImpactForm::WithVarLin) return make(a.varLin, a.varLin_unity);
    }
    // Reached by every trend without a form of its own; the model decides whether it accepts that
    // trend.
    return make(a.quant.inf, a.quant.sup, a.objective.inf, a.objective.sup);
}

// The impact of the entry: constructed, then its drawn values set through the model's setters, in
// the order of the model's draws.
template <class Kind>
std::unique_ptr<Impact> read_impact_of_kind(Entry& entry)
{
    const ImpactArguments a = read_impact_arguments(entry, std::is_same_v<Kind, ImpactDrug>);
    // The constructor, the setters and the activation all run inside by_the_model, so a refusal
    // from any of them names this impact. The return type is spelled out because the lambda
    // returns a pointer to Kind.
    return by_the_model(entry.where(), [&]() -> std::unique_ptr<Impact> {
        auto impact = construct_impact<Kind>(a);
        if (a.delay_value) impact->set_delay(*a.delay_value);
        if (a.plateau_value) impact->set_plateauDur(*a.plateau_value);
        if (a.quant_value) impact->set_quant(*a.quant_value);
        if (a.objective_value) impact->set_objective(*a.objective_value);
        // Comes after the setters, so the drawn values are in place when the impact is activated.
        if (a.sample_index >= 0) impact->resume_at(a.sample_index);
        // Copying through the base class drops the ResumedImpact layer, so the event gets an
        // object of the plain kind.
        return std::make_unique<Kind>(*impact);
    });
}

std::unique_ptr<Impact> read_impact(Entry& entry, std::optional<ImpactKind> default_kind)
{
    std::optional<ImpactKind> kind = default_kind;
    // A given "kind" wins over the default, so a drug may hold an ImpactGest. Without a default
    // the member is asked for even when it is missing.
    if (entry.has("kind") || !default_kind) {
        kind = impact_kind_named(entry.text("kind"));
        if (!kind) entry.refuse("\"kind\" must be \"ImpactDrug\" or \"ImpactGest\"");
    }
    if (*kind == ImpactKind::Drug) return read_impact_of_kind<ImpactDrug>(entry);
    return read_impact_of_kind<ImpactGest>(entry);
}

// The impacts of an event; each is owned by the returned list until the event takes them.
class Impacts {
public:
    // If an entry is refused part-way, the impacts already built are freed with the vector. Each
    // entry gets its own place below the owner's for error messages.
    Impacts(Entry& owner, std::optional<ImpactKind> default_kind)
    {
        const Json& list = owner.list("impacts");
        for (std::size_t i = 0; i < list.size(); ++i) {
            Entry entry(list[i], element_place(owner.where(), "impacts", i));
            impacts_.push_back(read_impact(entry, default_kind));
        }
    }
    // Hands the impacts over to the event being built.
    std::vector<Impact*> release()
    {
        // After this call the list is empty and the receiver must free the pointers. A second call
        // would return an empty vector.
        std::vector<Impact*> raw;
        for (auto& impact : impacts_) raw.push_back(impact.release());
        impacts_.clear();
        return raw;
    }

private:
    std::vector<std::unique_ptr<Impact>> impacts_;
};

std::unique_ptr<Event> read_drug(Entry& entry)
{
    const std::string id = entry.text("id");
    const std::string name = entry.text("name");
    const Range<float> dose = entry.float_range("dose");
    const std::string dose_unity = entry.text("dose_unity");
    const std::string used_weight = entry.text("used_weight");
    const Range<int> frequency = entry.int_range("frequency");
    const std::string frequency_unity = entry.text("frequency_unity");
    // Presence is recorded separately because -1 is both the fallback and a value that a source
    // may give.
    const bool has_dose = entry.has("dose_value");
    const float dose_value = entry.number("dose_value", -1);
    const bool unique = entry.flag("unique", false);
    std::vector<std::string> break_events = entry.texts("break_events");
    Impacts impacts(entry, ImpactKind::Drug);
    // All members, impacts included, are read before finish() and before the constructor runs, so
    // errors in the source are reported ahead of refusals by the model.
    entry.finish();
    auto drug = by_the_model(entry.where(), [&] {
        return std::make_unique<Drug>(id, name, impacts.release(), dose.inf, dose.sup, dose_unity, used_weight,
                                      break_events, unique, frequency.inf, frequency.sup, frequency_unity);
    });
    if (has_dose) drug->set_dose(dose_value);
    return drug;
}

std::unique_ptr<Event> read_gesture(Entry& entry)
{
    const std::string id = entry.text("id");
    const std::string name = entry.text("name");
    const bool unique = entry.flag("unique", false);
    std::vector<std::string> break_events = entry.texts("break_events");
    // The default kind is ImpactGest, the same one that dump_event leaves out for gestures.
    Impacts impacts(entry, ImpactKind::Gest);
    entry.finish();
    return by_the_model(entry.where(), [&] {
        return std::make_unique<Gesture>(id, name, impacts.release(), break_events, unique);
    });
}

// A descriptor is built without impacts or break events; a source may still give them (an archive
// may hold them), and they are added to the built descriptor.
std::unique_ptr<Event> read_descriptor(Entry& entry)
{
    const std::string id = entry.text("id");
    const std::string name = entry.text("name");
    const std::string comment = entry.text("comment");
    const bool unique = entry.flag("unique", false);
    std::vector<std::string> break_events = entry.texts("break_events");
    // With no default kind, each impact of a descriptor must name its own.
    Impacts impacts(entry, std::nullopt);
    entry.finish();
    auto descriptor =
        by_the_model(entry.where(), [&] { return std::make_unique<Descriptor>(id, name, comment, unique); });
    // The descriptor takes over the raw pointers here, once its constructor has succeeded.
    descriptor->impacts = impacts.release();
    descriptor->break_events = break_events;
    return descriptor;
}

// The file stem of a database entry: "file" when given, else the id.
std::string file_stem(Entry& entry)
{
    // An entry with id "x" and file "y" is written to y.bin and keeps "x" as the id of its event.
    const std::string stem = entry.has("file") ? entry.text("file") : entry.text("id");
    if (!safe_file_stem(stem))
        entry.refuse("the file name \"" + stem + "\" is not a plain file name (empty, \".\", \"..\", or with \"/\" or NUL)");
    return stem;
}

template <class Kind>
std::unique_ptr<Kind> as(std::unique_ptr<Event> event)
{
    // The cast is unchecked. It holds because read_event returns an object of the class asked for,
    // and each caller below pairs the same class with the same Kind.
    return std::unique_ptr<Kind>(static_cast<Kind*>(event.release()));
}

void read_database(const Json& list, const char* key, EventClass event_class, std::vector<ArchiveFile>& files)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string where = element_place("", key, i);
        Entry entry(list[i], where);
        // The stem is read before read_event, because the reader of the class calls finish() on
        // the entry.
        const std::string name = file_stem(entry) + ".bin";
        std::unique_ptr<Event> event = read_event(entry, event_class);
        ArchiveFile file{name, where, {}};
        // The content must be stored under its concrete type, since write_archive saves whatever
        // type the variant holds.
        switch (event_class) {
        case EventClass::Drug: file.content = as<Drug>(std::move(event)); break;
        case EventClass::Gesture: file.content = as<Gesture>(std::move(event)); break;
        case EventClass::Descriptor: file.content = as<Descriptor>(std::move(event)); break;
        }
        files.push_back(std::move(file));
    }
}

void read_sequence(const Json& list, std::vector<ArchiveFile>& files)
{
    // All entries go into this one sequence in source order, unlike a database, where each entry
    // becomes a file.
    bdd::EventSequence sequence;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Entry entry(list[i], element_place("", "sequence", i));
        // Read before read_event, both to choose the reader and because that reader calls finish()
        // on the entry.
        const auto event_class = class_named(entry.text("class"));
        if (!event_class) entry.refuse("\"class\" must be \"Drug\", \"Gesture\" or \"Descriptor\"");
        // The sequence stores raw pointers, so the event is released from its unique_ptr here.
        sequence.events().push_back(read_event(entry, *event_class).release());
    }
    files.push_back({sequence_file_name, "sequence", std::move(sequence)});
}

}  // namespace

bool safe_file_stem(const std::string& stem)
{
    // An empty stem is ruled out first, so plain_file_name is never asked about one.
    return !stem.empty() && grammar::plain_file_name(stem);
}

std::unique_ptr<Event> read_event(Entry& entry, EventClass event_class)
{
    // The chosen reader calls finish(), so a caller must take its own members, such as "file" or
    // "class", from the entry beforehand.
    switch (event_class) {
    case EventClass::Drug: return read_drug(entry);
    case EventClass::Gesture: return read_gesture(entry);
    case EventClass::Descriptor: return read_descriptor(entry);
    }
    throw std::logic_error("unknown event class");
}

std::vector<ArchiveFile> read_source(const Json& document)
{
    Entry top(document, "the source");
    const Json& drugs = top.list("drugs");
    const Json& gestures = top.list("gestures");
    const Json& descriptors = top.list("descriptors");
    // An empty "sequence" still produces an archive, while a missing one produces none; the list
    // alone could not tell these apart. An empty database list simply adds no files.
    const bool has_sequence = top.has("sequence");
    const Json& sequence = top.list("sequence");
    // The members of the document itself are settled before any entry is read.
    top.finish();

    std::vector<ArchiveFile> files;
    read_database(drugs, "drugs", EventClass::Drug, files);
    read_database(gestures, "gestures", EventClass::Gesture, files);
    read_database(descriptors, "descriptors", EventClass::Descriptor, files);
    if (has_sequence) read_sequence(sequence, files);

    // Maps each file name to the place that claimed it first. If a drug and a gesture both have
    // the stem "a", the second emplace of "a.bin" fails and returns the drug's record, so the
    // error is placed at the gesture and names the drug. The sequence file takes part in the same
    // check. Without it, the later file would replace the earlier one.
    std::map<std::string, std::string> written_by;
    for (const ArchiveFile& file : files) {
        const auto [earlier, fresh] = written_by.emplace(file.name, file.where);
        if (!fresh)
            throw SourceError(file.where, "the file \"" + file.name + "\" is also written by " + earlier->second);
    }
    return files;
}

}  // namespace eventdb
