#include "manifest.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "error_message.h"
#include "files.h"
#include "seeds.h"
#include "sha256.h"

namespace cohort {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

std::string digest_of(const std::string& what, const std::string& file)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        throw bdd::Error("ERROR: cannot read the " + what + " " + file + ": " +
                      (fs::exists(file, error) ? "not a regular file" : "No such file or directory") + "\n");
    try {
        return file_sha256(file);
    } catch (const std::exception& e) {
        throw bdd::Error(error_message("the " + what + " " + file, e));
    }
}

json folder_digests(const std::string& what, const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) throw bdd::Error("ERROR: cannot read the " + what + " folder " + folder + ": " + error.message() + "\n");
    for (const fs::directory_entry& entry : entries)
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    json digests = json::object();
    for (const std::string& name : names) digests[name] = digest_of(what + " file", folder + "/" + name);
    return digests;
}

std::string shown(const json& value)
{
    return value.dump();
}

// host-pid: unique among the processes writing into one shared folder.
std::string process_tag()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::string tag;
    for (const char* c = host; *c != '\0'; ++c)
        tag += std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '.' ? *c : '_';
    return tag + "-" + std::to_string(::getpid());
}

bool is_temporary_name(const std::string& name)
{
    return name.ends_with(".tmp");
}

}  // namespace

json input_digests(const Inputs& inputs)
{
    json digests = json{
        {"grammar", digest_of("grammar file", inputs.grammar)},
        {"patient", digest_of("patient file", inputs.patient)},
        {"intervals", digest_of("interval file", inputs.intervals)},
        {"drugs", folder_digests("drug database", inputs.drugs)},
        {"gestures", folder_digests("gesture database", inputs.gestures)},
        {"descriptors", folder_digests("descriptor database", inputs.descriptors)},
    };
    // Recorded only when given: without it the manifest is that of the built-in protocol.
    if (!inputs.protocol.empty()) digests["protocol"] = digest_of("protocol file", inputs.protocol);
    return digests;
}

json make_manifest(const Shape& shape, const json& digests)
{
    return json{
        {"format", manifest_format},
        {"program", program_version},
        {"options",
         {{"surgeries", shape.surgeries},
          {"profiles", shape.profiles},
          {"period", shape.period},
          {"seed", shape.seed},
          {"block", shape.block},
          {"layout", shape.layout}}},
        {"parameters", monitoring_parameters},
        {"inputs", digests},
        {"seed_mixing", seed_mixing},
        {"parts", shape.parts()},
    };
}

std::string first_difference(const json& there, const json& now)
{
    struct Walk {
        static std::string diff(const json& a, const json& b, const std::string& path)
        {
            if (a.is_object() && b.is_object()) {
                std::vector<std::string> keys;
                for (const auto& item : a.items()) keys.push_back(item.key());
                for (const auto& item : b.items())
                    if (!a.contains(item.key())) keys.push_back(item.key());
                std::sort(keys.begin(), keys.end());
                for (const std::string& key : keys) {
                    const std::string inner = path.empty() ? key : path + "." + key;
                    if (!a.contains(key)) return inner + " is absent there, " + shown(b[key]) + " now";
                    if (!b.contains(key)) return inner + " is " + shown(a[key]) + " there, absent now";
                    const std::string found = diff(a[key], b[key], inner);
                    if (!found.empty()) return found;
                }
                return "";
            }
            if (a == b) return "";
            return (path.empty() ? "the manifest" : path) + " is " + shown(a) + " there, " + shown(b) + " now";
        }
    };
    if (!there.is_object() || !now.is_object()) return Walk::diff(there, now, "");
    // The options before the inputs, which are long lists of digests.
    for (const char* key : {"format", "program", "options", "parameters", "seed_mixing", "parts", "inputs"}) {
        const json absent;
        const std::string found = Walk::diff(there.contains(key) ? there[key] : absent,
                                             now.contains(key) ? now[key] : absent, key);
        if (!found.empty()) return found;
    }
    return Walk::diff(there, now, "");
}

json read_manifest(const std::string& folder)
{
    const std::string path = folder + "/" + manifest_name;
    try {
        return json::parse(read_file(path));
    } catch (const std::exception& e) {
        throw bdd::Error(error_message("the manifest " + path, e));
    }
}

void prepare_folder(const std::string& folder, const json& manifest)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw bdd::Error("ERROR: cannot make the folder " + folder + ": " + error.message() + "\n");
    const std::string path = folder + "/" + manifest_name;
    // Several shards may start at once on one folder (and on several hosts): each writes the
    // manifest under a name of its own, so none truncates or reads another's half-written file.
    const std::string temporary = path + "." + process_tag() + ".tmp";

    // True when the folder holds this data set's manifest; refuses the manifest of another one.
    const auto holds_this_data_set = [&] {
        if (!fs::exists(path, error)) return false;
        const std::string difference = first_difference(read_manifest(folder), manifest);
        if (!difference.empty())
            throw bdd::Error("ERROR: " + folder + " holds a data set made with other options or inputs: " + difference +
                          "\n");
        return true;
    };
    if (holds_this_data_set()) return;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (is_temporary_name(entry.path().filename().string())) continue;
        if (holds_this_data_set()) return;  // a shard started at the same moment got there first
        throw bdd::Error("ERROR: " + folder + " is not empty and holds no " + manifest_name +
                      ": it is not a data set of this program (first entry: " + entry.path().filename().string() +
                      ")\n");
    }
    try {
        write_file(temporary, manifest.dump(2) + "\n");
        rename_path(temporary, path);
        sync_folder(folder);
    } catch (const std::exception& e) {
        // Another shard may have renamed the same manifest first.
        if (fs::exists(path, error) && first_difference(read_manifest(folder), manifest).empty()) return;
        throw bdd::Error(error_message("", e));
    }
}

}  // namespace cohort
