#include "cli/batch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/shortage.h"
#include "tests/temp_dir.h"

namespace tabrel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

// What a fake conversion does.
enum class Fake {
    kSucceed,
    kFail,              // returns nothing, its messages say why
    kThrowOnWorker,     // lets an exception out on a worker thread, succeeds alone
    kShortageOnWorker,  // meets a shortage on a worker thread, succeeds alone
    kThrow,             // lets an exception out wherever it runs
    kWaitForNext,       // on a worker, ends only once the item after it has ended
    kWaitForAllJobs,    // ends only once as many conversions as awaited have run at once
};

// What the fake conversions of one batch saw, shared by the threads that run them.
class FakeBatch {
public:
    // A kWaitForAllJobs conversion waits for awaitedPeak at once, jobs when 0.
    FakeBatch(std::vector<Fake> fakes, unsigned jobs, unsigned awaitedPeak = 0)
        : m_fakes(std::move(fakes)),
          m_jobs(jobs),
          m_awaitedPeak(awaitedPeak != 0 ? awaitedPeak : jobs),
          m_attempts(m_fakes.size(), 0) {}

    // The messages that the batch must print: those of each item's last attempt, in order.
    std::string Expected() const {
        std::string messages;
        for (size_t i = 0; i < m_fakes.size(); ++i) {
            messages += Converted(i, m_attempts[i]);
            if (m_fakes[i] == Fake::kFail) {
                messages += std::to_string(i) + ": failed\n";
            } else {
                messages += std::to_string(i) + ": finished\n";
            }
        }
        return messages;
    }

    bool Run(std::ostream& err, const std::vector<bool>& alone) {
        return RunBatch(
            alone, m_jobs,
            [this](size_t i, std::ostream& messages, const CommitPolicy&) {
                return Convert(i, messages);
            },
            err);
    }
    bool Run(std::ostream& err) { return Run(err, std::vector<bool>(m_fakes.size(), false)); }

    int attempts(size_t i) const { return m_attempts[i]; }
    unsigned peak() const { return m_peak; }
    bool lastOnCaller(size_t i) const { return m_lastOnCaller.at(i); }
    unsigned runningBeside(size_t i) const { return m_runningBeside.at(i); }

private:
    static std::string Converted(size_t i, int attempt) {
        return std::to_string(i) + ": converted, attempt " + std::to_string(attempt) + "\n";
    }

    std::optional<BatchFinish> Convert(size_t i, std::ostream& messages) {
        const bool onCaller = std::this_thread::get_id() == m_caller;
        int attempt;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            attempt = ++m_attempts[i];
            m_lastOnCaller[i] = onCaller;
            m_runningBeside[i] = m_running;
            m_peak = std::max(m_peak, ++m_running);
        }
        m_changed.notify_all();
        messages << Converted(i, attempt);
        std::optional<BatchFinish> finish;
        try {
            finish = Act(i, onCaller);
        } catch (...) {
            Ended(i);
            throw;
        }
        Ended(i);
        if (!finish) {
            messages << i << ": failed\n";
        }
        return finish;
    }

    std::optional<BatchFinish> Act(size_t i, bool onCaller) {
        switch (m_fakes[i]) {
            case Fake::kFail:
                return std::nullopt;
            case Fake::kThrowOnWorker:
                if (!onCaller) {
                    throw std::runtime_error("on a worker");
                }
                break;
            case Fake::kShortageOnWorker:
                if (!onCaller) {
                    NoteShortage();
                }
                break;
            case Fake::kThrow:
                throw std::runtime_error("always");
            case Fake::kWaitForNext:
                if (onCaller) {
                    break;  // the next one runs after it
                }
                Await([&] { return m_ended.count(i + 1) != 0; });
                break;
            case Fake::kWaitForAllJobs:
                Await([&] { return m_peak >= m_awaitedPeak; });
                break;
            case Fake::kSucceed:
                break;
        }
        return [i](std::ostream& err, const FileError* failure) {
            err << i << ": finished\n";
            return failure == nullptr;
        };
    }

    void Ended(size_t i) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_running;
            m_ended.insert({i, true});
        }
        m_changed.notify_all();
    }

    // Waits until done holds. The bound only keeps a runner that never lets it happen from
    // hanging the test; the test's checks then fail.
    template <class Done>
    void Await(Done done) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(20), done);
    }

    const std::vector<Fake> m_fakes;
    const unsigned m_jobs;
    const unsigned m_awaitedPeak;
    const std::thread::id m_caller = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_attempts;
    std::map<size_t, bool> m_ended;
    std::map<size_t, bool> m_lastOnCaller;
    std::map<size_t, unsigned> m_runningBeside;
    unsigned m_running = 0;
    unsigned m_peak = 0;
};

TEST(BatchTest, MessagesComeInTheItemsOrderWhateverOrderTheyEndIn) {
    using enum Fake;
    // No two waiting ones in a row: with two workers, the one after a waiting one always
    // finds a worker.
    const std::vector<Fake> fakes = {kWaitForNext, kSucceed,     kFail, kWaitForNext,
                                     kSucceed,     kWaitForNext, kFail, kSucceed};
    for (unsigned jobs : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(jobs);
        FakeBatch batch(fakes, jobs);
        std::ostringstream err;
        EXPECT_FALSE(batch.Run(err));
        EXPECT_EQ(err.str(), batch.Expected());
        for (size_t i = 0; i < fakes.size(); ++i) {
            EXPECT_EQ(batch.attempts(i), 1) << i;
            EXPECT_EQ(batch.lastOnCaller(i), jobs == 1) << i;
        }
    }
}

TEST(BatchTest, RunsAsManyConversionsAtOnceAsJobsAndNoMore) {
    struct Case {
        unsigned jobs;
        unsigned peak;
    };
    for (const Case& c :
         {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{5, 5}, Case{1000, kMaxBatchJobs}}) {
        SCOPED_TRACE(c.jobs);
        FakeBatch batch(std::vector<Fake>(c.peak * 3, Fake::kWaitForAllJobs), c.jobs, c.peak);
        std::ostringstream err;
        EXPECT_TRUE(batch.Run(err));
        EXPECT_EQ(batch.peak(), c.peak);
        EXPECT_EQ(err.str(), batch.Expected());
    }
}

TEST(BatchTest, ConversionThatFailsOnAWorkerIsConvertedAgainAloneAndOnlyThatCounts) {
    using enum Fake;
    for (Fake fault : {kThrowOnWorker, kShortageOnWorker}) {
        SCOPED_TRACE(static_cast<int>(fault));
        const std::vector<Fake> fakes = {kSucceed, kSucceed, fault, kSucceed, fault, kSucceed};
        FakeBatch batch(fakes, 3);
        std::ostringstream err;
        EXPECT_TRUE(batch.Run(err));
        // The messages of the first attempts are left out.
        EXPECT_EQ(err.str(), batch.Expected());
        for (size_t i = 0; i < fakes.size(); ++i) {
            EXPECT_EQ(batch.attempts(i), fakes[i] == fault ? 2 : 1) << i;
            if (fakes[i] == fault) {
                EXPECT_TRUE(batch.lastOnCaller(i)) << i;
                EXPECT_EQ(batch.runningBeside(i), 0u) << i;
            }
        }
    }
}

TEST(BatchTest, ExceptionOfAConversionOnTheCallingThreadReachesTheCaller) {
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        FakeBatch batch({Fake::kSucceed, Fake::kThrow, Fake::kSucceed}, jobs);
        std::ostringstream err;
        EXPECT_THROW(batch.Run(err), std::runtime_error);
        EXPECT_EQ(batch.attempts(1), jobs == 1 ? 1 : 2);
        EXPECT_TRUE(batch.lastOnCaller(1));
    }
}

TEST(BatchTest, InputsReadOnceAreConvertedAloneOnTheCallingThread) {
    const std::vector<bool> alone = {false, true, false, false, true, false, false};
    FakeBatch batch(std::vector<Fake>(alone.size(), Fake::kSucceed), 3);
    std::ostringstream err;
    EXPECT_TRUE(batch.Run(err, alone));
    EXPECT_EQ(err.str(), batch.Expected());
    for (size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(batch.attempts(i), 1) << i;
        EXPECT_EQ(batch.lastOnCaller(i), alone[i]) << i;
        if (alone[i]) {
            EXPECT_EQ(batch.runningBeside(i), 0u) << i;
        }
    }
}

// Fake conversions that write a file each through the commit policy they are given.
class WritingBatch {
public:
    explicit WritingBatch(size_t items) : m_items(items) {
        for (size_t i = 0; i < items; ++i) {
            testing::WriteFileBytes(Target(i), "old");
        }
    }

    std::string Target(size_t i) const { return m_dir.File(std::to_string(i)); }
    const TempDir& dir() const { return m_dir; }

    // Converts the items; the one numbered trapped finds its target made a folder before its
    // output is renamed over it, when its output is handed over rather than renamed at once.
    // Returns the messages.
    std::string Run(unsigned jobs, size_t trapped, bool& allDone) {
        std::ostringstream err;
        allDone = RunBatch(
            std::vector<bool>(m_items, false), jobs,
            [&](size_t i, std::ostream& messages, const CommitPolicy& commit) {
                return Convert(i, messages, commit, trapped);
            },
            err);
        return err.str();
    }

private:
    std::optional<BatchFinish> Convert(size_t i, std::ostream& messages, const CommitPolicy& commit,
                                       size_t trapped) {
        const std::string target = Target(i);
        ReplacementFile out;
        if (!out.Create(target.c_str())) {
            messages << target << ": " << out.createFailure() << "\n";
            return std::nullopt;
        }
        out.Write("new " + std::to_string(i));
        out.Commit(commit);
        messages << i << (commit.pending != nullptr ? ": handed over\n" : ": at once\n");
        if (i == trapped && commit.pending != nullptr) {
            std::filesystem::remove(target);
            std::filesystem::create_directories(target + "/inside");
        }
        return [target](std::ostream& err, const FileError* failure) {
            if (failure != nullptr) {
                err << "failed: " << failure->path() << "\n";
                return false;
            }
            // Its output is in place by now.
            err << "finished: " << ReadFileBytes(target) << "\n";
            return true;
        };
    }

    const size_t m_items;
    TempDir m_dir;
};

TEST(BatchTest, EachOutputIsInPlaceWhenItsItemIsFinished) {
    constexpr size_t kItems = 12;
    constexpr size_t kNone = kItems;
    for (unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        WritingBatch batch(kItems);
        bool allDone = false;
        const std::string messages = batch.Run(jobs, kNone, allDone);
        EXPECT_TRUE(allDone);
        std::string expected;
        for (size_t i = 0; i < kItems; ++i) {
            expected += std::to_string(i) + (jobs == 1 ? ": at once\n" : ": handed over\n") +
                        "finished: new " + std::to_string(i) + "\n";
        }
        EXPECT_EQ(messages, expected);
        EXPECT_EQ(batch.dir().Entries().size(), kItems);  // no temporary file is left
    }
}

TEST(BatchTest, RenameThatFailsIsReportedByItsOwnItemAndTheOthersGoOn) {
    WritingBatch batch(3);
    bool allDone = true;
    const std::string messages = batch.Run(2, 1, allDone);
    EXPECT_FALSE(allDone);
    EXPECT_EQ(messages, "0: handed over\nfinished: new 0\n1: handed over\nfailed: " +
                            batch.Target(1) + "\n2: handed over\nfinished: new 2\n");
    EXPECT_TRUE(std::filesystem::is_directory(batch.Target(1) + "/inside"));
    EXPECT_EQ(batch.dir().Entries(), (std::vector<std::string>{"0", "1", "2"}));
}

}  // namespace
}  // namespace tabrel
