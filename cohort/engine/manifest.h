#pragma once
// The manifest of a data set (DIR/manifest.json): the format version, the program's version, every
// option that shapes the data, the SHA-256 of every input file, the seed mixing function and the
// number of parts. Nothing in it depends on the time, the host, --jobs or --shard.

#include <string>

#include <nlohmann/json.hpp>

#include "dataset/dataset.h"

namespace cohort {

// The format of a data set's files: 2 since the series members are coded with Huffman coding only (a
// folder of format 1 is refused rather than completed with parts of other bytes).
inline constexpr int manifest_format = 2;
inline constexpr const char* program_version = "cohort " COHORT_VERSION;  // the project's version
inline constexpr const char* manifest_name = "manifest.json";

// The SHA-256 of the grammar, patient and interval files and of every file of the three database
// folders (by file name). Throws a bdd::Error naming an input that cannot be read.
nlohmann::json input_digests(const Inputs& inputs);

// The manifest of a run; `procedure` is the procedure its protocol file names ("" when no protocol
// file was given: the member is left out), which the report sets against that procedure's figures.
nlohmann::json make_manifest(const Shape& shape, const std::vector<std::string>& parameters,
                             const nlohmann::json& digests, const std::string& procedure);

// The first difference between the manifest found in a folder and the one of this run, in words
// ("options.surgeries is 4 there, 5 now"); "" when they are equal.
std::string first_difference(const nlohmann::json& there, const nlohmann::json& now);

// Makes `folder` ready for the data set of `manifest`: creates it, writes the manifest, or checks
// the manifest already there (one run at a time, under the folder's lock: lock.h), and removes
// temporary manifests of interrupted runs. A folder of another data set, or a non-empty folder
// without a manifest (its lock and temporary manifests aside), is refused with a bdd::Error.
// Returns true when this call wrote the manifest.
bool prepare_folder(const std::string& folder, const nlohmann::json& manifest);

// Removes the manifest that a run wrote, when the folder holds nothing else of the data set (no
// part, whole or being made): a run that failed before its first part leaves the folder as it found
// it, so that the corrected command can use it.
void withdraw_manifest(const std::string& folder);

// The shape of the data set of `manifest` (read from the file `path`): every option checked against its
// type and range, the format and the number of parts against the options. Throws a bdd::Error naming the
// file and the first member at fault.
Shape manifest_shape(const nlohmann::json& manifest, const std::string& path);

// True for the name of what an interrupted run leaves in a data set folder: a temporary manifest
// ("manifest.json.<host>-<pid>.tmp") or a temporary part ("part-NNNNN.tmp"). The next run removes
// them.
bool is_leftover_name(const std::string& name);

// The manifest of the data set in `folder`; throws a bdd::Error when it is missing or unreadable.
nlohmann::json read_manifest(const std::string& folder);

}  // namespace cohort
