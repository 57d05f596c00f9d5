// The batch runner: converts the items of a batch on up to a given number of threads and
// prints their messages in the items' order, as converting them one after the other would. It
// knows nothing of what a conversion reads or writes: each item is a call that converts it,
// writes its messages to the stream it is given and commits its outputs as the policy it is
// given says, so that any command of the tool that converts many inputs can run through it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/batch_commit.h"
#include "platform/file.h"
#include "platform/removal.h"

namespace tabrel {

// The most conversions that run at once, whatever is asked: each lists up to four paths for
// removal on interruption (removal.h), and the list must hold them all, with room to spare.
inline constexpr unsigned kMaxBatchJobs = kRemovalEntries / 8;

// What an item that converted says once its outputs are in place (failure null), or in place of
// that when committing them failed (failure names the output and the reason): writes its last
// messages to messages and returns whether the item succeeded.
using BatchFinish = std::function<bool(std::ostream& messages, const FileError* failure)>;

// Converts item i, writing its messages to messages and committing its outputs as commit says.
// Returns what finishes the item once its outputs are in place, or nothing after a failure,
// which the messages tell. A shortage met (shortage.h) or an exception let out on a worker
// thread makes the conversion count for nothing: it is run again alone, and its messages are
// dropped. On the calling thread an exception is let through to the caller of RunBatch.
using BatchConvert = std::function<std::optional<BatchFinish>(size_t i, std::ostream& messages,
                                                              const CommitPolicy& commit)>;

// Runs the items (as many as alone has) with up to jobs conversions at once (at least one, at
// most kMaxBatchJobs) and writes the messages of each to err, in the items' order, each as soon
// as those before it are and its outputs are in place. alone[i] marks an item whose input gives
// its bytes only once (a FIFO, a device): it is converted alone on the calling thread, with no
// other running. Returns whether every item succeeded.
//
// With one job or one item the items are converted one after the other on the calling thread,
// each committing its outputs at once. Otherwise worker threads convert them, and their outputs
// share their flushes to the disk: each conversion leaves its outputs written and closed beside
// their targets (CommitPolicy::pending), and the calling thread renames those that wait into
// place together (CommitTogether: all flushed first, then all renamed) once enough wait, or once
// the item it is to print next waits and no other conversion runs. Until then a target is its
// old file, and its item's messages wait too. A rename or flush that fails is given to the
// item's finish instead. When many outputs wait already, a conversion commits its own at once.
// The folder syncs after the renames are shared by the whole batch (FolderSyncs): each output is
// in place once reported, and durable when RunBatch returns.
//
// Conversions that run at once share the system's limits (open files, memory), and one of them
// may fail, or leave out a warning, where it would not run alone. So a conversion that met a
// shortage on a worker, or let an exception out, counts for nothing: its thread gives way while
// others remain (fewer at once), and when the item's turn to be printed comes, the workers
// finish what they began and end, and the calling thread converts it alone; the workers left
// then go on with the rest, or, down to one, the calling thread converts the rest in turn.
// Likewise an output whose rename or flush failed where a shortage was met.
bool RunBatch(const std::vector<bool>& alone, unsigned jobs, const BatchConvert& convert,
              std::ostream& err);

}  // namespace tabrel
