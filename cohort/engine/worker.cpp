#include "engine/worker.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>

#include <unistd.h>

#include "bdd/errors.h"
#include "formats/format.h"
#include "simulator/timeline.h"
#include "unit/runner.h"

namespace cohort {

namespace {

// The profiles finished, told to the parent in bytes of counts: at most every report_interval (a
// byte per profile would wake it for each), and at the end of every task, which it then joins.
class ProgressReport {
public:
    explicit ProgressReport(int fd) : fd_(fd) {}

    void profile_done()
    {
        ++pending_;
        const auto now = std::chrono::steady_clock::now();
        if (pending_ == 255 || now - last_ >= report_interval) send(now);
    }
    void task_done() { send(std::chrono::steady_clock::now()); }

private:
    static constexpr std::chrono::milliseconds report_interval{20};

    void send(std::chrono::steady_clock::time_point now)
    {
        const auto count = static_cast<unsigned char>(pending_);
        while (::write(fd_, &count, 1) < 0 && errno == EINTR) {
        }
        pending_ = 0;
        last_ = now;
    }

    int fd_;
    unsigned pending_ = 0;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Where the worker stands, for the message of a failure.
struct Position {
    std::uint64_t surgery = 0;
    std::uint64_t profile = 0;
};

// Takes tasks until none is left. `current` is the task in progress, for the board when it fails.
void run_tasks(const Model& model, const WorkerTask& task, Position& position, std::size_t& current)
{
    const std::unique_ptr<TaskWriter> writer = make_format(model.shape.layout)->task_writer(model, task.folder);
    UnitRunner units(model);
    ProgressReport progress(task.progress_fd);
    const std::uint64_t first_surgery = model.shape.first_surgery(task.part);
    while ((current = task.board->take()) != TaskBoard::none) {
        const UnitRange range = (*task.tasks)[current];
        writer->begin(current);
        for (std::uint64_t unit = range.first; unit < range.last; ++unit) {
            position.surgery = first_surgery + unit / model.shape.profiles;
            position.profile = 0;
            const Surgery& surgery = units.surgery(position.surgery);
            const std::uint64_t profile = unit % model.shape.profiles + 1;
            if (profile == 1) writer->surgery(surgery);
            position.profile = profile;
            units.profile(profile, *writer);
            progress.profile_done();
        }
        position = {};
        const TaskRows rows = writer->end();
        task.board->finish(current, rows.events, rows.series);
        progress.task_done();
    }
}

}  // namespace

int run_worker(const Model& model, const WorkerTask& task)
{
    Position position;
    std::size_t current = TaskBoard::none;
    try {
        run_tasks(model, task, position, current);
        return 0;
    } catch (const std::exception& error) {
        if (current != TaskBoard::none) task.board->fail(current, task.index);
        const std::string message =
            bdd::found_in(position.surgery != 0 ? unit_context(model, position.surgery, position.profile) : std::string(),
                          error)
                .text();
        const std::string text = message.substr(0, max_error_message);
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t wrote = ::write(task.error_fd, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) break;  // the parent reports the worker's status instead
            done += static_cast<std::size_t>(wrote);
        }
        return 2;
    }
}

}  // namespace cohort
