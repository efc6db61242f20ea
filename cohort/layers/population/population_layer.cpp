#include "layers/population/population_layer.h"

#include "dataset/seeds.h"
#include "layers/population/patient.h"
#include "layers/population/patient_rules.h"
#include "layers/population/patient_tables.h"
#include "layers/population/population_file.h"

namespace cohort {

namespace {

class PopulationWork : public LayerWork {
public:
    PopulationWork(const PopulationFile& file, const std::vector<std::string>& parameters)
        : file_(file), parameters_(parameters)
    {
    }

    void before(ProfileStart& start, LayerStream& stream) override
    {
        patient_ = draw_patient_traits(file_, stream);
        shift_values(file_.rules, patient_, start.base_values, start.begin_values);
        std::vector<float> begin_row = start.begin_values;
        start.derivations.apply(begin_row);
        responses_ = PatientResponses(file_.rules, parameters_, patient_, begin_row);
        if (!file_.rules.responses.empty()) start.responses.push_back(&responses_);
    }

    void after(const UnitPlace& place, LayerStream&, std::vector<std::string>& tables) override
    {
        append_patient_row(tables[0], place.surgery, place.profile, patient_);
    }

private:
    const PopulationFile& file_;
    const std::vector<std::string>& parameters_;
    PatientTraits patient_;
    PatientResponses responses_;
};

class Population : public Layer {
public:
    explicit Population(PopulationFile file) : file_(std::move(file)) {}
    std::vector<std::string> headers() const override { return {patients_header(file_)}; }
    std::unique_ptr<LayerWork> work(const LayerRun& run) const override
    {
        return std::make_unique<PopulationWork>(file_, run.parameters);
    }

private:
    PopulationFile file_;
};

}  // namespace

LayerKind population_layer()
{
    return {
        .name = "population",
        .help = "population file (JSON, docs/population.md): who the patients are, and how that shapes their "
                "profiles",
        .input = "population file",
        .tables_are = "the patients' table is a table",
        .tag = stream_tag("patient"),
        .tables = {"patients.csv"},
        .shapes_profiles = true,
        .load = [](const std::string& file, const IntervalFile& intervals) -> std::unique_ptr<Layer> {
            PopulationFile population = read_population_file(file, intervals.parameters());
            check_value_rules(population, intervals.ranges());
            return std::make_unique<Population>(std::move(population));
        },
    };
}

}  // namespace cohort
