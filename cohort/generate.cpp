#include "generate.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bdd/errors.h"
#include "error_message.h"
#include "files.h"
#include "function.h"
#include "bdd/protocol_file.h"
#include "intervals.h"
#include "manifest.h"
#include "part.h"
#include "progress.h"
#include "unit.h"

namespace cohort {

namespace {

// Reads the grammar, the patient, the interval file and the protocol once, before any worker starts,
// so that a malformed input is reported once and without a unit.
Model load_model(const GenerateOptions& options)
{
    Model model;
    model.shape = options.shape;
    model.inputs = options.inputs;
    try {
        model.grammar = Read_grammar_json(options.inputs.grammar);
        model.patient = Read_patient_parameters(options.inputs.patient);
        model.protocol = bdd::protocol_or_default(options.inputs.protocol.c_str());
    } catch (const std::exception& e) {
        throw bdd::Error(error_message("", e));
    }
    try {
        std::vector<float> base(monitoring_parameters.size()), begin(monitoring_parameters.size());
        read_patient_parameters(options.inputs.intervals, monitoring_parameters, base, begin);
    } catch (const std::exception& e) {
        throw bdd::Error(error_message("the interval file " + options.inputs.intervals, e));
    }
    return model;
}

}  // namespace

int generate(const GenerateOptions& options)
{
    const nlohmann::json digests = input_digests(options.inputs);
    const Model model = load_model(options);
    prepare_folder(options.out, make_manifest(options.shape, digests));
    if (options.prepare_only) return 0;

    std::vector<std::uint64_t> parts;
    for (std::uint64_t part = options.shard_index; part < options.shape.parts(); part += options.shard_count)
        parts.push_back(part);
    std::uint64_t profiles = 0;
    for (std::uint64_t part : parts) profiles += options.shape.units(part);

    Progress progress(parts.size(), profiles, options.quiet);
    std::vector<std::uint64_t> missing;
    for (std::uint64_t part : parts) {
        std::error_code error;
        if (std::filesystem::is_directory(options.out + "/" + part_name(part), error)) {
            // Whole since its rename; a leftover temporary folder of it is dropped.
            remove_tree(options.out + "/" + part_temporary_name(part));
            progress.skipped_part(options.shape.units(part));
        } else {
            missing.push_back(part);
        }
    }
    for (std::uint64_t part : missing) make_part(model, options.out, part, options.jobs, progress);
    progress.finish();
    return 0;
}

}  // namespace cohort
