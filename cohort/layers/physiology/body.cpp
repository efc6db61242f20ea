#include "layers/physiology/body.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bdd/Event.h"
#include "bdd/Impact.h"

namespace cohort {

double lognormal_factor(double cv, LayerStream& stream)
{
    if (cv == 0) return 1;
    const double sigma = std::sqrt(std::log1p(cv * cv));
    return std::exp(sigma * stream.normal() - sigma * sigma / 2);
}

BodyTraits draw_body(const PhysiologyFile& file, LayerStream& stream)
{
    BodyTraits body;
    for (const Sensitivity& sensitivity : file.sensitivities)
        body.sensitivity.push_back(lognormal_factor(sensitivity.spread.cv, stream));
    body.tone = lognormal_factor(file.tone.cv, stream);
    body.pressure_drift_sd = file.pressure_drift.sd * lognormal_factor(file.pressure_drift.sd_cv, stream);
    body.heart_rate_drift_sd = file.heart_rate_drift.sd * lognormal_factor(file.heart_rate_drift.sd_cv, stream);
    body.baroreflex_gain = file.baroreflex.gain * lognormal_factor(file.baroreflex.spread.cv, stream);
    body.c50_factor = lognormal_factor(file.block.c50_spread.cv, stream);
    body.elimination_factor = lognormal_factor(file.block.elimination_spread.cv, stream);
    return body;
}

std::string body_header(const PhysiologyFile& file)
{
    std::string header = "surgery,profile";
    for (const Sensitivity& sensitivity : file.sensitivities) header += ",sensitivity_" + sensitivity.name;
    return header + ",tone,pressure_drift_sd,heart_rate_drift_sd,baroreflex_gain,block_c50_factor,"
                    "block_half_life_factor\n";
}

namespace {

void append_number(std::string& text, double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, ",%.4f", value);
    text += buffer;
}

}  // namespace

void append_body_row(std::string& text, std::uint64_t surgery, std::uint64_t profile, const BodyTraits& body)
{
    text += std::to_string(surgery) + "," + std::to_string(profile);
    for (double factor : body.sensitivity) append_number(text, factor);
    for (double value : {body.tone, body.pressure_drift_sd, body.heart_rate_drift_sd, body.baroreflex_gain,
                         body.c50_factor, body.elimination_factor})
        append_number(text, value);
    text += "\n";
}

BodyResponses::BodyResponses(const PhysiologyFile& file, const std::vector<std::string>& parameters)
    : file_(file), scales_(file.sensitivities.size(), std::vector<double>(parameters.size(), 0)),
      toned_(parameters.size(), 0)
{
    // A name may stand for several parameters: the first is the one read.
    for (std::size_t k = parameters.size(); k-- > 0;) parameter_of_[parameters[k]] = k;
    for (std::size_t c = 0; c < file.sensitivities.size(); ++c)
        for (std::size_t i = 0; i < file.sensitivities[c].parameters.size(); ++i)
            scales_[c][file.sensitivities[c].parameters[i]] = file.sensitivities[c].means[i];
    for (std::size_t k : file.tone_parameters) toned_[k] = 1;
}

float BodyResponses::scaled_quant(const Event& event, const Impact& impact) const
{
    const float quant = impact.get_quant();
    const auto found_class = file_.sensitivity_of.find(event.get_name());
    const auto found_parameter = parameter_of_.find(impact.get_parameter());
    if (found_class == file_.sensitivity_of.end() || found_parameter == parameter_of_.end()) return quant;
    const std::size_t c = found_class->second;
    const std::size_t k = found_parameter->second;
    double factor = 1;
    if (scales_[c][k] != 0) factor *= scales_[c][k] * body_->sensitivity[c];
    if (toned_[k]) factor *= body_->tone;
    const double scaled = quant * factor;
    if (factor > 1) return static_cast<float>(std::min(scaled, std::max<double>(quant, file_.max_quant)));
    return static_cast<float>(scaled);
}

}  // namespace cohort
