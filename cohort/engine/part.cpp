#include "engine/part.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "bdd/errors.h"
#include "dataset/dataset.h"
#include "io/files.h"
#include "formats/format.h"
#include "engine/tasks.h"
#include "engine/worker.h"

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
    if (::getppid() != parent) ::_exit(bdd::exit_failure);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
    }
    ::_exit(run_worker(model, task));
}

// Kills and waits for the first `count` workers (their pipes closed), after a failure of the parent.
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

// The parent's side of a part's tasks: joins the finished ones in order, while the workers go on.
class Joiner {
public:
    Joiner(const TaskBoard& board, PartFiles& files) : board_(board), files_(files) {}

    void join_finished()
    {
        while (next_ < board_.tasks() && board_.finished(next_)) {
            files_.join(next_);
            ++next_;
        }
    }
    bool all_joined() const { return next_ == board_.tasks(); }

private:
    const TaskBoard& board_;
    PartFiles& files_;
    std::size_t next_ = 0;
};

// Starts the workers on the board's tasks, counts the profiles they report, joins the tasks they
// finish, and waits for them all. A failure of the parent's own (a join) stops them.
std::vector<Worker> run_workers(const Model& model, std::uint64_t part, const std::string& temporary,
                                const std::vector<UnitRange>& tasks, TaskBoard& board, unsigned jobs,
                                Joiner& joiner, Progress& progress)
{
    const unsigned count = static_cast<unsigned>(std::min<std::size_t>(jobs, tasks.size()));
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw bdd::Error::because(std::string("cannot make a pipe: ") + std::strerror(errno));

    std::cout.flush();
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    std::vector<Worker> workers(count);
    for (unsigned w = 0; w < count; ++w) {
        WorkerTask task;
        task.part = part;
        task.tasks = &tasks;
        task.board = &board;
        task.folder = temporary;
        task.index = w;
        task.progress_fd = pipe_fds[1];
        int error_fds[2];
        if (::pipe2(error_fds, O_CLOEXEC) != 0) {
            const int error = errno;
            stop_workers(workers, w);
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
            throw bdd::Error::because(std::string("cannot make a pipe: ") + std::strerror(error));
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
            throw bdd::Error::because(std::string("cannot start a worker: ") + std::strerror(error));
        }
        workers[w].pid = pid;
    }
    ::close(pipe_fds[1]);

    try {
        unsigned char counts[256];
        for (;;) {
            const ssize_t got = ::read(pipe_fds[0], counts, sizeof counts);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // every worker has ended
            std::uint64_t done = 0;
            for (ssize_t i = 0; i < got; ++i) done += counts[i];
            progress.profiles_done(done);
            joiner.join_finished();
        }
    } catch (...) {
        stop_workers(workers, count);
        ::close(pipe_fds[0]);
        throw;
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

// The message of the worker that failed first: in the earliest task at fault (every task before it
// was done whatever the number of workers), or the first worker that ended without marking a task.
// "" when every worker succeeded.
std::string first_failure(const std::vector<Worker>& workers, const TaskBoard& board, std::uint64_t part)
{
    const std::size_t failed = board.first_failed();
    if (failed != TaskBoard::none) {
        const Worker& worker = workers.at(board.failed_in(failed));
        if (!worker.message.empty()) return worker.message;
    }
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

// Writes the record of the part, its files synced, once every task is joined.
void write_record(const Model& model, std::uint64_t part, const std::string& temporary, const TaskBoard& board,
                  PartFiles& files)
{
    std::uint64_t event_rows = 0, series_rows = 0;
    for (std::size_t task = 0; task < board.tasks(); ++task) {
        event_rows += board.event_rows(task);
        series_rows += board.series_rows(task);
    }
    const json described = files.finish();
    const json record = {
        {"part", part},
        {"surgeries", {model.shape.first_surgery(part), model.shape.last_surgery(part)}},
        {"profiles", model.shape.units(part)},
        {"rows", {{"events", event_rows}, {"series", series_rows}}},
        {"files", described},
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
        const std::vector<UnitRange> tasks =
            split_units(model.shape.last_surgery(part) - model.shape.first_surgery(part) + 1, model.shape.profiles,
                        jobs);
        TaskBoard board(tasks.size());
        const std::unique_ptr<PartFiles> files = make_format(model.shape.layout)->part_files(model, temporary);
        Joiner joiner(board, *files);
        const std::vector<Worker> workers =
            run_workers(model, part, temporary, tasks, board, jobs, joiner, progress);
        const std::string failure = first_failure(workers, board, part);
        if (!failure.empty()) throw bdd::Error(failure);
        joiner.join_finished();
        if (!joiner.all_joined()) throw std::runtime_error("the workers ended before every task was done");
        write_record(model, part, temporary, board, *files);
        rename_path(temporary, final_name);
        sync_folder(folder);
    } catch (const bdd::Error&) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary, ignored);
        throw;
    } catch (const std::exception& error) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary, ignored);
        throw bdd::found_in(part_name(part), error);
    }
    progress.part_done(part_name(part));
}

}  // namespace cohort
