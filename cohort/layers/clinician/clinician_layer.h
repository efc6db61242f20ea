#pragma once
// The clinician layer (--clinician): a clinician who watches each sample's values and gives events
// of the databases by the rules of a policy file (policy.h, clinician.h), and its actions table.

#include "layers/layer.h"

namespace cohort {

LayerKind clinician_layer();

}  // namespace cohort
