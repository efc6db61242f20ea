#pragma once
// A worker: a forked process that computes a contiguous range of the units of a part and writes
// them into chunk files of the part's temporary folder. The part is then made by concatenating the
// chunks in worker order, so its bytes do not depend on the number of workers.

#include <cstdint>
#include <string>

#include "unit.h"

namespace cohort {

struct WorkerTask {
    std::uint64_t part = 0;
    std::uint64_t first_unit = 0;  // units first_unit .. last_unit - 1 of the part
    std::uint64_t last_unit = 0;
    std::string folder;            // the part's temporary folder
    unsigned index = 0;            // the worker's number, which names its chunks
    int progress_fd = -1;          // receives one byte per finished profile
    int error_fd = -1;             // receives the message of a failure
};

// The chunk of worker `index` holding `what` ("surgeries", "profiles", "events", "series",
// "counts").
std::string chunk_path(const std::string& folder, unsigned index, const std::string& what);

// Runs the task in the worker process and returns its exit status: 0, or 2 after writing the
// message of the failure ("ERROR: <unit>: <what went wrong>\n", at most max_error_message bytes)
// into error_fd. A pipe holds it whole even when the disk is full.
inline constexpr std::size_t max_error_message = 16384;

int run_worker(const Model& model, const WorkerTask& task);

}  // namespace cohort
