#pragma once
// What makes one patient's body unlike another's, drawn once per profile from the layer's stream in
// this order: a sensitivity per class of event, the vascular tone, the SDs of the two drifts, the
// baroreflex gain, the relaxants' concentration at half block and the speed of their elimination.
// Each factor is log-normal with a mean of 1 (the file's figure for the SDs and the gain) and the
// file's coefficient of variation, so that the responses keep their mean size: exp(s z - s^2 / 2),
// s^2 = ln(1 + CV^2), z the stream's near-normal value (bounded: above a CV of 1 the drawn spread is a
// little under the file's, 1.16 for 1.3).

#include <string>
#include <unordered_map>
#include <vector>

#include "dataset/layer_stream.h"
#include "layers/physiology/physiology_file.h"
#include "simulator/profile_setting.h"

namespace cohort {

struct BodyTraits {
    std::vector<double> sensitivity;  // per class of the file
    double tone = 1;
    double pressure_drift_sd = 0;  // mmHg
    double heart_rate_drift_sd = 0;  // bpm
    double baroreflex_gain = 0;  // bpm/mmHg, before any depression
    double c50_factor = 1;
    double elimination_factor = 1;  // the relaxants' half-lives are multiplied by it
};

// A log-normal draw of mean 1 and coefficient of variation `cv` (1 without a draw when cv is 0).
double lognormal_factor(double cv, LayerStream& stream);

BodyTraits draw_body(const PhysiologyFile& file, LayerStream& stream);

// The header of physiology.csv and one profile's row.
std::string body_header(const PhysiologyFile& file);
void append_body_row(std::string& text, std::uint64_t surgery, std::uint64_t profile, const BodyTraits& body);

// The drawn quant q of an impact on a parameter of its class becomes q x sensitivity (x the tone
// on the tone's parameters), at most max(q, max_quant); events of no class keep theirs.
class BodyResponses : public ResponseScaling {
public:
    BodyResponses(const PhysiologyFile& file, const std::vector<std::string>& parameters);
    void set(const BodyTraits& body) { body_ = &body; }
    float scaled_quant(const Event& event, const Impact& impact) const override;

private:
    const PhysiologyFile& file_;
    std::unordered_map<std::string, std::size_t> parameter_of_;
    // [class][parameter]: the class's mean on it (0: the class does not scale it); whether the tone does.
    std::vector<std::vector<double>> scales_;
    std::vector<char> toned_;
    const BodyTraits* body_ = nullptr;
};

}  // namespace cohort
