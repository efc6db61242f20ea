#include "part.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "dataset.h"
#include "failure.h"
#include "files.h"
#include "gzip.h"
#include "long_rows.h"
#include "worker.h"

namespace cohort {

namespace {

using json = nlohmann::json;

struct Worker {
    pid_t pid = -1;
    int status = 0;
    int error_fd = -1;  // the read end of its error pipe
    std::string message;
};

// The child side of a fork: dies with the parent, prints nothing (the console transcripts of the
// two programs are not wanted), runs its units and leaves.
[[noreturn]] void worker_process(const Model& model, const WorkerTask& task, pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(exit_failure);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
    }
    ::_exit(run_worker(model, task));
}

// Kills and waits for the first `count` workers (their pipes closed), after a failure to start one.
void stop_workers(std::vector<Worker>& workers, unsigned count)
{
    for (unsigned v = 0; v < count; ++v) {
        if (workers[v].pid > 0) ::kill(workers[v].pid, SIGKILL);
        if (workers[v].pid > 0) ::waitpid(workers[v].pid, nullptr, 0);
        if (workers[v].error_fd >= 0) ::close(workers[v].error_fd);
    }
}

// What is left in a pipe whose write ends are all closed.
std::string read_all(int fd)
{
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text;
}

// Starts the workers on contiguous ranges of the part's units, counts the profiles they report and
// waits for them all.
std::vector<Worker> run_workers(const Model& model, std::uint64_t part, const std::string& temporary,
                                unsigned jobs, Progress& progress)
{
    const std::uint64_t units = model.shape.units(part);
    const unsigned count = static_cast<unsigned>(std::min<std::uint64_t>(jobs, units));
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw Failure(std::string("ERROR: cannot make a pipe: ") + std::strerror(errno) + "\n");

    std::cout.flush();
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    std::vector<Worker> workers(count);
    for (unsigned w = 0; w < count; ++w) {
        WorkerTask task;
        task.part = part;
        task.first_unit = units * w / count;
        task.last_unit = units * (w + 1) / count;
        task.folder = temporary;
        task.index = w;
        task.progress_fd = pipe_fds[1];
        int error_fds[2];
        if (::pipe2(error_fds, O_CLOEXEC) != 0) {
            const int error = errno;
            stop_workers(workers, w);
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
            throw Failure(std::string("ERROR: cannot make a pipe: ") + std::strerror(error) + "\n");
        }
        task.error_fd = error_fds[1];
        workers[w].error_fd = error_fds[0];
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            worker_process(model, task, parent);
        }
        ::close(error_fds[1]);
        if (pid < 0) {
            const int error = errno;
            stop_workers(workers, w + 1);
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
            throw Failure(std::string("ERROR: cannot start a worker: ") + std::strerror(error) + "\n");
        }
        workers[w].pid = pid;
    }
    ::close(pipe_fds[1]);

    char done[256];
    for (;;) {
        const ssize_t got = ::read(pipe_fds[0], done, sizeof done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // every worker has ended
        progress.profiles_done(static_cast<std::uint64_t>(got));
    }
    ::close(pipe_fds[0]);
    for (Worker& worker : workers) {
        while (::waitpid(worker.pid, &worker.status, 0) < 0 && errno == EINTR) {
        }
        worker.message = read_all(worker.error_fd);
        ::close(worker.error_fd);
    }
    return workers;
}

// The message of the first worker that failed (the earliest unit at fault), or "".
std::string first_failure(const std::vector<Worker>& workers, std::uint64_t part)
{
    for (const Worker& worker : workers) {
        const int status = worker.status;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
        if (!worker.message.empty()) return worker.message;
        if (WIFSIGNALED(status))
            return "ERROR: " + part_name(part) + ": a worker was ended by signal " + std::to_string(WTERMSIG(status)) +
                   "\n";
        return "ERROR: " + part_name(part) + ": a worker ended with status " + std::to_string(WEXITSTATUS(status)) +
               " and no message\n";
    }
    return "";
}

json file_entry(OutFile& file)
{
    return json{{"bytes", file.bytes()}, {"sha256", file.sha256()}};
}

// Joins the chunks of the long layout into the part's four files.
json join_long_layout(const std::string& temporary, unsigned workers)
{
    GzipMembers gzip;
    const std::map<std::string, std::pair<std::string, std::string>> sources = {
        {"surgeries.csv", {"surgeries", surgeries_header()}},
        {"profiles.csv", {"profiles", profiles_header()}},
        {"events.csv.gz", {"events", events_header()}},
        {"series.csv.gz", {"series", series_header()}},
    };
    json files = json::object();
    for (const std::string& name : long_layout_files) {
        const auto& [chunk, header] = sources.at(name);
        OutFile file(temporary + "/" + name);
        if (name.ends_with(".gz")) {
            std::string packed;
            gzip.compress(header, packed);
            file.write(packed);
        } else {
            file.write(header);
        }
        for (unsigned w = 0; w < workers; ++w) file.append_file(chunk_path(temporary, w, chunk));
        file.close();
        files[name] = file_entry(file);
    }
    return files;
}

// Every file of the part (the files layout), by path under the part.
json describe_files(const std::string& temporary)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary))
        if (entry.is_regular_file()) names.push_back(std::filesystem::relative(entry.path(), temporary).string());
    std::sort(names.begin(), names.end());
    json files = json::object();
    for (const std::string& name : names) {
        const std::string path = temporary + "/" + name;
        files[name] = json{{"bytes", std::filesystem::file_size(path)}, {"sha256", file_sha256(path)}};
    }
    // The files written through streams reach the disk before the rename.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    return files;
}

void assemble(const Model& model, std::uint64_t part, const std::string& temporary, unsigned workers)
{
    std::uint64_t event_rows = 0, series_rows = 0;
    for (unsigned w = 0; w < workers; ++w) {
        const std::string counts_file = chunk_path(temporary, w, "counts");
        unsigned long long events = 0, series = 0;
        if (std::sscanf(read_file(counts_file).c_str(), "%llu %llu", &events, &series) != 2)
            throw std::runtime_error("the row counts " + counts_file + " are damaged");
        event_rows += events;
        series_rows += series;
    }
    const bool long_layout = model.shape.layout == "long";
    json files = long_layout ? join_long_layout(temporary, workers) : json::object();
    for (unsigned w = 0; w < workers; ++w)
        for (const char* chunk : {"surgeries", "profiles", "events", "series", "counts"})
            std::filesystem::remove(chunk_path(temporary, w, chunk));
    if (!long_layout) files = describe_files(temporary);

    const json record = {
        {"part", part},
        {"surgeries", {model.shape.first_surgery(part), model.shape.last_surgery(part)}},
        {"profiles", model.shape.units(part)},
        {"rows", {{"events", event_rows}, {"series", series_rows}}},
        {"files", files},
    };
    write_file(temporary + "/" + part_record, record.dump(2) + "\n");
    sync_folder(temporary);
}

}  // namespace

std::string part_temporary_name(std::uint64_t part)
{
    return part_name(part) + ".tmp";
}

void make_part(const Model& model, const std::string& folder, std::uint64_t part, unsigned jobs, Progress& progress)
{
    const std::string temporary = folder + "/" + part_temporary_name(part);
    const std::string final_name = folder + "/" + part_name(part);
    try {
        remove_tree(temporary);
        if (::mkdir(temporary.c_str(), 0755) != 0)
            throw std::runtime_error("cannot make the folder " + temporary + ": " + std::strerror(errno));
        const std::vector<Worker> workers = run_workers(model, part, temporary, jobs, progress);
        const std::string failure = first_failure(workers, part);
        if (!failure.empty()) throw Failure(failure);
        assemble(model, part, temporary, static_cast<unsigned>(workers.size()));
        rename_path(temporary, final_name);
        sync_folder(folder);
    } catch (const Failure&) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary, ignored);
        throw;
    } catch (const std::exception& error) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary, ignored);
        throw Failure(error_message(part_name(part), error));
    }
    progress.part_done(part_name(part));
}

}  // namespace cohort
