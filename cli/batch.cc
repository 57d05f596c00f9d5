#include "cli/batch.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/shortage.h"

namespace tabrel {
namespace {

// How many outputs of a batch wait, written and closed, to be renamed into place together
// before they are: enough to share one wait for the disk.
constexpr size_t kCommitTogether = 64;

// The most outputs that wait at once with jobs conversions running. Each keeps its temporary
// file listed for removal meanwhile, and the list holds them with the four of each conversion
// under way and the output of each that finishes while the others are being renamed.
size_t MostWaiting(unsigned jobs) {
    static_assert(kRemovalEntries >= 5 * kMaxBatchJobs + 2 * kCommitTogether);
    return kRemovalEntries - 5 * size_t{jobs};
}

// Threads that are joined when the list is destroyed or JoinAll is called. (Some standard
// libraries the tool is built with have no std::jthread.)
class JoiningThreads {
public:
    JoiningThreads() = default;
    JoiningThreads(const JoiningThreads&) = delete;
    JoiningThreads& operator=(const JoiningThreads&) = delete;
    ~JoiningThreads() { JoinAll(); }

    // Starts a thread running work; throws std::system_error when the system gives none.
    template <class Work>
    void Start(Work&& work) {
        m_threads.emplace_back(std::forward<Work>(work));
    }
    void JoinAll() {
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        m_threads.clear();
    }

private:
    std::vector<std::thread> m_threads;
};

// Converts each item and finishes it on the calling thread, one after the other.
bool RunInTurn(size_t items, const BatchConvert& convert, std::ostream& err,
               const CommitPolicy& commit) {
    bool allDone = true;
    for (size_t i = 0; i < items; ++i) {
        std::optional<BatchFinish> finish = convert(i, err, commit);
        allDone = (finish && (*finish)(err, nullptr)) && allDone;
    }
    return allDone;
}

// One run of RunBatch on several threads: the workers take the items that are not converted
// alone in order, and the calling thread prints, commits and converts alone.
class ParallelBatch {
public:
    ParallelBatch(const std::vector<bool>& alone, unsigned jobs, const BatchConvert& convert,
                  std::ostream& err)
        : m_alone(alone),
          m_convert(convert),
          m_err(err),
          m_outcomes(alone.size()),
          m_wanted(jobs),
          m_mostWaiting(MostWaiting(jobs)) {
        for (size_t i = 0; i < alone.size(); ++i) {
            if (!alone[i]) {
                m_queue.push_back(i);
            }
        }
        m_toCommit.reserve(m_queue.size());  // a worker adds to it with nothing to catch there
    }

    bool Run() {
        // This thread's own conversions leave their folder syncs to the batch too.
        const CommitPolicy here{nullptr, &m_folderSyncs};
        StartWorkers();
        bool allDone = true;
        for (size_t i = 0; i < m_outcomes.size(); ++i) {
            Outcome& outcome = m_outcomes[i];
            if (!m_alone[i]) {
                AwaitTurn(outcome);
            }
            if (m_alone[i] || outcome.again || !outcome.started) {
                ConvertAlone(i, here, allDone);
                continue;
            }
            m_err << outcome.messages.str();
            if (!outcome.finish) {
                allDone = false;
                continue;
            }
            allDone = (*outcome.finish)(m_err, outcome.output->failure()) && allDone;
        }
        m_threads.JoinAll();
        m_folderSyncs.SyncAll();
        return allDone;
    }

private:
    struct Outcome {
        std::ostringstream messages;        // up to the finish
        bool started = false;               // taken by a worker
        bool done = false;                  // the worker's conversion is over
        bool again = false;                 // to be converted again, alone
        std::optional<BatchFinish> finish;  // once converted, for when its output is in place
        // The outputs, when they wait to be renamed; gone with a conversion that counts for
        // nothing.
        std::unique_ptr<PendingReplacements> output = std::make_unique<PendingReplacements>();
        bool waiting = false;  // listed in m_toCommit, or being committed
    };

    // Waits until the outcome's conversion is over and its outputs are in place, or until no
    // worker is left to convert it, committing what waits meanwhile.
    void AwaitTurn(Outcome& outcome) {
        for (;;) {
            std::vector<size_t> ready;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_finished.wait(lock, [&] {
                    return (outcome.done && !outcome.waiting) ||
                           (!outcome.started && m_workers == 0) ||
                           m_toCommit.size() >= kCommitTogether ||
                           (outcome.waiting && m_running == 0 &&
                            (m_workers == 0 || m_next == m_queue.size()));
                });
                if ((outcome.done && !outcome.waiting) || (!outcome.started && m_workers == 0)) {
                    return;
                }
                ready.swap(m_toCommit);
            }
            CommitWaiting(std::move(ready));
        }
    }

    // Ends the workers, commits what waits and converts item i on this thread with no other
    // running; then starts the workers left again, unless down to one.
    void ConvertAlone(size_t i, const CommitPolicy& here, bool& allDone) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_threads.JoinAll();
        std::vector<size_t> ready;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ready.swap(m_toCommit);
        }
        CommitWaiting(std::move(ready));
        std::optional<BatchFinish> finish = m_convert(i, m_err, here);
        allDone = (finish && (*finish)(m_err, nullptr)) && allDone;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_wanted = std::max(1u, m_wanted - std::min(m_wanted, m_gaveWay));
            m_gaveWay = 0;
            m_stopping = false;
        }
        if (m_wanted > 1) {
            StartWorkers();  // down to one, this thread converts the rest in turn
        }
    }

    void Work() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stopping && m_next < m_queue.size()) {
            const size_t i = m_queue[m_next++];
            Outcome& outcome = m_outcomes[i];
            outcome.started = true;
            const bool shared = m_waiting < m_mostWaiting;
            ++m_running;
            lock.unlock();
            const uint64_t shortages = ShortagesMet();
            bool threw = false;
            try {
                const CommitPolicy commit{shared ? outcome.output.get() : nullptr, &m_folderSyncs};
                outcome.finish = m_convert(i, outcome.messages, commit);
            } catch (...) {
                threw = true;
            }
            const bool again = threw || ShortagesMet() != shortages || !outcome.messages;
            if (again || !outcome.finish) {
                outcome.finish.reset();
                outcome.output.reset();  // its temporary files go, its targets stay
            }
            lock.lock();
            --m_running;
            outcome.done = true;
            outcome.again = again;
            if (outcome.output && !outcome.output->empty()) {
                outcome.waiting = true;
                m_toCommit.push_back(i);
                ++m_waiting;
            }
            if (again && m_workers > 1) {
                ++m_gaveWay;
                break;
            }
        }
        --m_workers;
        m_finished.notify_all();
    }

    // Renames the outputs that wait into place. Those that fail where a shortage was met are
    // converted again, alone.
    void CommitWaiting(std::vector<size_t> ready) {
        std::sort(ready.begin(), ready.end());
        std::vector<PendingReplacements*> lists;
        for (size_t k : ready) {
            lists.push_back(m_outcomes[k].output.get());
        }
        const uint64_t shortages = ShortagesMet();
        bool outOfMemory = false;
        try {
            CommitTogether(lists, &m_folderSyncs);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;  // where it stopped is unknown: all are converted again
        }
        const bool shortage = outOfMemory || ShortagesMet() != shortages;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t k : ready) {
            m_outcomes[k].waiting = false;
            m_outcomes[k].again =
                outOfMemory || (shortage && m_outcomes[k].output->failure() != nullptr);
        }
        m_waiting -= ready.size();
    }

    void StartWorkers() {
        const size_t count = std::min<size_t>(m_wanted, m_queue.size() - m_next);
        for (size_t t = 0; t < count; ++t) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_workers;
            }
            try {
                m_threads.Start([this] { Work(); });
            } catch (const std::exception&) {
                // The system gives no more threads, or no memory for one: those started do the
                // work, or this thread does.
                std::lock_guard<std::mutex> lock(m_mutex);
                --m_workers;
                break;
            }
        }
    }

    const std::vector<bool>& m_alone;
    const BatchConvert& m_convert;
    std::ostream& m_err;
    std::vector<Outcome> m_outcomes;
    std::vector<size_t> m_queue;  // the items that the workers convert, in order
    // The batch shares the folder syncs after the renames: each output is in place once
    // reported, as in turn, and durable when the batch ends.
    FolderSyncs m_folderSyncs;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<size_t> m_toCommit;  // the items whose outputs wait, not yet being committed
    size_t m_waiting = 0;            // those and the ones being committed
    size_t m_next = 0;               // in m_queue: the item the next worker takes
    size_t m_running = 0;            // conversions under way on workers
    unsigned m_workers = 0;          // worker threads that have not ended
    unsigned m_gaveWay = 0;          // workers that ended after a shortage
    bool m_stopping = false;         // the workers take no more items
    unsigned m_wanted;               // workers to start
    const size_t m_mostWaiting;
    JoiningThreads m_threads;  // last: joined before the rest goes
};

}  // namespace

bool RunBatch(const std::vector<bool>& alone, unsigned jobs, const BatchConvert& convert,
              std::ostream& err) {
    jobs = std::clamp(jobs, 1u, kMaxBatchJobs);
    if (jobs == 1 || alone.size() == 1) {
        return RunInTurn(alone.size(), convert, err, CommitPolicy{});
    }
    return ParallelBatch(alone, jobs, convert, err).Run();
}

}  // namespace tabrel
