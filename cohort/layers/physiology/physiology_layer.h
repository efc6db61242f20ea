#pragma once
// The physiology layer (--physiology FILE): patients unlike each other in their responses, a slow
// drift of the pressures and the heart rate, a baroreflex, and a neuromuscular block made from the
// relaxant's doses (body.h, regulation.h, block.h). Its table, physiology.csv, holds each profile's
// drawn traits.

#include "layers/layer.h"

namespace cohort {

LayerKind physiology_layer();

}  // namespace cohort
