#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dataset.h"
#include "error_message.h"
#include "files.h"
#include "generate.h"
#include "manifest.h"
#include "sha256.h"

namespace cohort {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

struct Totals {
    std::uint64_t surgeries = 0, profiles = 0, event_rows = 0, series_rows = 0, bytes = 0;
};

// Checks one part against its record and adds it to the totals; returns what is wrong ("" if whole).
std::string check_part(const std::string& folder, std::uint64_t part, Totals& totals)
{
    const std::string dir = folder + "/" + part_name(part);
    std::error_code error;
    if (!fs::is_directory(dir, error)) return "is missing";
    json record;
    try {
        record = json::parse(read_file(dir + "/" + part_record));
    } catch (const std::exception& e) {
        return std::string("has no readable record ") + part_record + ": " + e.what();
    }
    try {
        if (record.at("part").get<std::uint64_t>() != part) return "holds the record of another part";
        std::set<std::string> listed;
        Totals found;
        for (const auto& [name, entry] : record.at("files").items()) {
            listed.insert(name);
            const std::string path = dir + "/" + name;
            if (!fs::is_regular_file(path, error)) return name + " is missing";
            const std::uint64_t bytes = fs::file_size(path);
            if (bytes != entry.at("bytes").get<std::uint64_t>())
                return name + " has " + std::to_string(bytes) + " bytes, its record " +
                       std::to_string(entry.at("bytes").get<std::uint64_t>());
            if (file_sha256(path) != entry.at("sha256").get<std::string>())
                return name + " differs from its record (SHA-256)";
            found.bytes += bytes;
        }
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string name = fs::relative(entry.path(), dir).string();
            if (entry.is_regular_file() && name != part_record && listed.count(name) == 0)
                return "holds a file its record does not list: " + name;
        }
        const json& surgeries = record.at("surgeries");
        totals.surgeries += surgeries.at(1).get<std::uint64_t>() - surgeries.at(0).get<std::uint64_t>() + 1;
        totals.profiles += record.at("profiles").get<std::uint64_t>();
        totals.event_rows += record.at("rows").at("events").get<std::uint64_t>();
        totals.series_rows += record.at("rows").at("series").get<std::uint64_t>();
        totals.bytes += found.bytes;
    } catch (const std::exception& e) {
        return std::string("cannot be checked: ") + e.what();
    }
    return "";
}

}  // namespace

int verify(const std::string& folder)
{
    json manifest;
    try {
        manifest = json::parse(read_file(folder + "/" + manifest_name));
    } catch (const std::exception& e) {
        throw bdd::Error(error_message("no data set in " + folder + ": its " + manifest_name + " cannot be read", e));
    }
    std::uint64_t parts = 0;
    try {
        parts = manifest.at("parts").get<std::uint64_t>();
    } catch (const std::exception& e) {
        throw bdd::Error(error_message("the manifest of " + folder, e));
    }
    Totals totals;
    std::uint64_t bad = 0;
    for (std::uint64_t part = 0; part < parts; ++part) {
        const std::string problem = check_part(folder, part, totals);
        if (problem.empty()) continue;
        ++bad;
        std::fprintf(stderr, "ERROR: %s %s\n", part_name(part).c_str(), problem.c_str());
    }
    if (bad != 0) {
        std::fprintf(stderr, "ERROR: %llu of %llu parts of %s are missing or damaged\n",
                     static_cast<unsigned long long>(bad), static_cast<unsigned long long>(parts), folder.c_str());
        return bdd::exit_failure;
    }
    std::printf("%s: %llu part%s whole: %llu surgeries, %llu profiles, %llu rows (%llu events, %llu series), "
                "%llu bytes\n",
                folder.c_str(), static_cast<unsigned long long>(parts), parts == 1 ? "" : "s",
                static_cast<unsigned long long>(totals.surgeries), static_cast<unsigned long long>(totals.profiles),
                static_cast<unsigned long long>(totals.event_rows + totals.series_rows),
                static_cast<unsigned long long>(totals.event_rows),
                static_cast<unsigned long long>(totals.series_rows), static_cast<unsigned long long>(totals.bytes));
    return 0;
}

}  // namespace cohort
