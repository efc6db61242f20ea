#pragma once
// The fixed frame of a surgery grammar: its four phases in walk order, each with its sub-phases in
// walk order. The generator walks it; the database tool and the tests check grammars against it.

#include <array>
#include <vector>

struct GrammarPhase {
    const char* key;
    std::vector<const char*> sub_phases;
};

inline const std::array<GrammarPhase, 4>& grammar_phases()
{
    static const std::array<GrammarPhase, 4> phases{{
        {"A_I_enter",
         {"A_II_A_setting_up", "A_II_B_premedication_before_monitoring", "A_II_C_monitoring",
          "A_II_D_premedication_after_monitoring"}},
        {"B_I_induction",
         {"B_II_A_preoxygenation", "B_II_B_medication", "B_II_C_intubation", "B_II_D_control_and_end_of_induction"}},
        {"C_I_procedure", {"C_II_A_preparation", "C_II_B_procedure"}},
        {"D_I_exit", {"D_II_A_decurarisation", "D_II_B_ending"}},
    }};
    return phases;
}
