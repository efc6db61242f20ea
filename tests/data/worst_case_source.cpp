// Writes a copy of a database source in which every impact range is narrowed to one end, the end
// that lowers the parameters most, so that every draw of the simulator is a worst-case draw:
//   worst_case_source MODE SOURCE.json OUT.json
// Both modes take every amplitude at its maximum and keep the falls (trend 5, stationary and linear
// impacts) on their longest plateau. "long" also gives the rises their longest plateau and every
// impact its shortest delay: effects overlap most. "late" gives the rises their shortest plateau and
// every impact its longest delay: the falls, started while rises lift the value, outlast them.
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

void narrow(Json& impact, const char* key, bool to_sup)
{
    if (!impact.contains(key)) return;
    const Json end = impact[key][to_sup ? 1 : 0];
    impact[key] = Json::array({end, end});
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::string(argv[1]) != "long" && std::string(argv[1]) != "late")) {
        std::cerr << "usage: worst_case_source long|late SOURCE.json OUT.json\n";
        return 1;
    }
    const bool late = std::string(argv[1]) == "late";
    std::ifstream in(argv[2]);
    if (!in) {
        std::cerr << "ERROR: cannot read " << argv[2] << "\n";
        return 2;
    }
    Json source = Json::parse(in, nullptr, true, true);  // comments allowed, as eventdb does
    for (const char* list : {"drugs", "gestures"}) {
        if (!source.contains(list)) continue;
        for (Json& event : source[list])
            for (Json& impact : event["impacts"]) {
                const bool rise = impact.at("trend") == 4;
                narrow(impact, "quant", true);
                narrow(impact, "delay", late);
                narrow(impact, "plateau", !(late && rise));
            }
    }
    std::ofstream out(argv[3]);
    out << source.dump(1) << "\n";
    if (!out) {
        std::cerr << "ERROR: cannot write " << argv[3] << "\n";
        return 2;
    }
    return 0;
}
