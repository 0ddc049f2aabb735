#pragma once
// Applies uploads one after another on a thread of its own, so that the
// main thread keeps its tick and answers commands while thousands of files
// are read, checked and written:
//
//   1. (this thread) a package received whole by file transfer is unpacked;
//   2. (main thread) each file is given to the item its name matches: an
//      item of the service database makes a stage for it (item_stage.h),
//      the others take it at step 4; an application package is installed
//      there and then (it ends the daemon);
//   3. (this thread) every stage reads and checks its file; the accepted
//      files are written into the next generation of the service database's
//      directory and flushed, and the set is committed (staged_files.h);
//   4. (main thread) the generations are exchanged in one rename and every
//      stage takes what it read, in one work item; the other items are
//      applied;
//   5. (this thread) the switch is flushed, the old generation and the
//      journal go, the temporary files are deleted and the file systems
//      flushed.
//
// An item that does not read or cannot be made is refused with the event
// "<item>: <reason>" and left out; the others go on. A set that cannot be
// stored is not applied at all ("Upload of "<name>" not applied: <reason>").
// What became of each upload is kept in upload_outcomes.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/net/address.h"
#include "daemon/upload/item_stage.h"
#include "daemon/upload/received_file.h"
#include "daemon/upload/staged_files.h"
#include "daemon/upload/upload_outcomes.h"

namespace kvnd {

// One upload on its way into the unit.
struct upload_job {
  std::uint32_t sequence = 0;  // its record in upload_outcomes
  std::string name;            // as sent: "lzma", "pack" or an item's
  net::ipv4 source;            // who sent it
  received_list files;
  // A package received whole ("pack", or "lzma" of `announced` compressed
  // bytes), to be unpacked into files first.
  std::optional<received_file> package;
  std::uint32_t announced = 0;

  // Step 2 on.
  staged_set stages;
  std::vector<std::size_t> stage_files;  // the file of each stage
  std::vector<std::size_t> plain_files;  // files of items without stages
  std::unique_ptr<staged_files> store;
  std::uint32_t refused = 0;
  std::string first_refusal;
  bool took = false;  // some item took something
};

class upload_applier {
 public:
  explicit upload_applier(upload_outcomes& outcomes) : outcomes_(outcomes) {}
  upload_applier(const upload_applier&) = delete;
  upload_applier& operator=(const upload_applier&) = delete;
  ~upload_applier() { stop(); }

  // The directory of the service database, whose files a set replaces
  // (before the first upload; the working directory without one).
  void set_database(std::string dir) { database_ = std::move(dir); }
  // Any thread. The applier's thread starts with the first upload.
  void post(std::shared_ptr<upload_job> job);
  // Ends the thread; uploads handed over from now on are dropped. An upload
  // in flight stops at its next step: a set committed already is finished
  // at the next start, any other is dropped.
  void stop();
  // Takes uploads again after a stop.
  void resume();

 private:
  void run();
  void apply(const std::shared_ptr<upload_job>& job);
  // Runs step on the main queue and waits for it; false when the applier
  // stops first (or the step left the queue with a failure that ends the
  // daemon).
  bool on_main(const std::shared_ptr<upload_job>& job, void (*step)(upload_job&));

  bool unpack(upload_job& job);
  void prepare(upload_job& job);
  bool store(upload_job& job);
  void finish(upload_job& job);

  // Main-thread steps.
  static void assign(upload_job& job);
  // Whether the job's source may upload this item; a refusal is counted.
  static bool may_replace_configuration(upload_job& job, const std::string& name);
  static void switch_in(upload_job& job);

  // Shared with the steps queued on the main thread, which may outlive the
  // applier.
  struct shared_state {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<upload_job>> queue;
    std::uint64_t steps_done = 0;
    bool stopping = false;
  };

  upload_outcomes& outcomes_;
  std::string database_ = ".";
  std::shared_ptr<shared_state> state_ = std::make_shared<shared_state>();
  std::thread thread_;
};

// A refusal of one file of job: its event and its count.
void refuse(upload_job& job, const std::string& item, const std::string& reason);

}  // namespace kvnd
