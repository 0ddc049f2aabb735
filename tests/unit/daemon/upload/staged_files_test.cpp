// Files stored together: a next generation of the directory made beside it,
// exchanged with it in one rename once a journal names it, and finished by
// the next start when a stop came between; files kept elsewhere staged
// beside their targets; what interrupted stores leave is removed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "daemon/upload/staged_files.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace tarv::testing;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Runs staged_files on a scratch state directory, with the new contents kept in a second one. A
// set goes through add, commit, switch_in and finish, in that order; commit leaves the targets as
// they were. Destroying a set part of the way through stands for a stop, and recover then plays
// the next start. expect_new and expect_old compare whole directory listings as well as contents,
// so a leftover file fails the test. The last test covers remove_stale_temporaries on its own.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// A rename keeps the inode number, so comparing numbers tells whether the directory itself was
// replaced or only the files inside it.
ino_t inode_of(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_ino;
}

class staged : public testing::Test {
 protected:
  staged() {
    std::filesystem::create_directories(db());
    state.write("db/modem-config-1", "old one");
    state.write("db/modem-config-2", "old two");
    // No set names this file, so it must be carried into the next generation or the exchange would
    // lose it.
    state.write("db/service-bounds-1", "kept");
    state.write("areas", "old areas");
    received.write("one", "new one");
    received.write("two", "new two");
    received.write("areas", "new areas");
  }
  std::string db() const { return state.file("db"); }
  std::string in_db(const std::string& name) const { return state.file("db/" + name); }
  // A set of two files of the directory and one kept outside it.
  void fill(kvnd::staged_files& set) {
    set.add(received.file("one"), in_db("modem-config-1"));
    set.add(received.file("two"), in_db("modem-config-2"));
    set.add(received.file("areas"), state.file("areas"));
  }
  void expect_new() {
    EXPECT_EQ(read_file(in_db("modem-config-1")), "new one");
    EXPECT_EQ(read_file(in_db("modem-config-2")), "new two");
    EXPECT_EQ(read_file(in_db("service-bounds-1")), "kept");
    EXPECT_EQ(read_file(state.file("areas")), "new areas");
    // The order is left open because a directory is listed in no particular order.
    EXPECT_THAT(names_in(db()), UnorderedElementsAre("modem-config-1", "modem-config-2", "service-bounds-1"));
    EXPECT_THAT(names_in(state.path().string()), UnorderedElementsAre("db", "areas")) << "nothing left beside";
  }
  void expect_old() {
    EXPECT_EQ(read_file(in_db("modem-config-1")), "old one");
    EXPECT_EQ(read_file(state.file("areas")), "old areas");
    EXPECT_THAT(names_in(db()), UnorderedElementsAre("modem-config-1", "modem-config-2", "service-bounds-1"));
    EXPECT_THAT(names_in(state.path().string()), UnorderedElementsAre("db", "areas")) << "nothing left beside";
  }

  // The new contents live in a directory of their own so that the exact listings of state show
  // only what the store itself leaves there.
  scratch_dir state;
  scratch_dir received;
};

TEST_F(staged, the_files_change_only_when_the_set_is_switched_in_and_then_together) {
  kvnd::staged_files set(db());
  fill(set);
  set.commit();
  EXPECT_EQ(read_file(in_db("modem-config-1")), "old one");
  EXPECT_EQ(read_file(state.file("areas")), "old areas");
  EXPECT_TRUE(std::filesystem::exists(state.file("db.journal")));
  // Read before the switch, because the same directory is expected under the name db afterwards.
  const ino_t next = inode_of(state.file("db.next"));
  set.switch_in();
  EXPECT_EQ(inode_of(db()), next) << "one rename of the directory";
  set.finish();
  expect_new();
  // The mask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The stored files get the permissions of any newly created file: with a mask of 022 that is
  // 0644, whatever the received file had.
  EXPECT_EQ(std::filesystem::status(in_db("modem-config-1")).permissions(),
            static_cast<std::filesystem::perms>(0666 & ~mask));
}

// Something in the directory that cannot be linked into the next
// generation: the set's files are moved in one by one, before a stop and
// after one.
TEST_F(staged, a_directory_that_cannot_be_exchanged_takes_the_files_one_by_one) {
  // A directory cannot be hard-linked, so one subdirectory is enough to rule out the exchange.
  std::filesystem::create_directories(in_db("notes"));
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "finished at start" : "switched");
    state.write("db/modem-config-1", "old one");
    {
      kvnd::staged_files set(db());
      fill(set);
      set.commit();
      if (!stopped) {
        const ino_t dir = inode_of(db());
        set.switch_in();
        EXPECT_EQ(inode_of(db()), dir) << "the directory stays";
        set.finish();
      }
    }
    if (stopped) {
      // The file outside the directory counts too: two in db and areas make 3.
      EXPECT_EQ(kvnd::staged_files::recover(db()), 3u);
    }
    EXPECT_EQ(read_file(in_db("modem-config-1")), "new one");
    EXPECT_EQ(read_file(in_db("modem-config-2")), "new two");
    EXPECT_TRUE(std::filesystem::is_directory(in_db("notes")));
    EXPECT_THAT(names_in(state.path().string()), UnorderedElementsAre("db", "areas"));
  }
}

TEST_F(staged, a_set_never_committed_leaves_the_files_and_takes_its_own_along) {
  {
    kvnd::staged_files set(db());
    fill(set);
  }
  // Whatever add staged must be gone by now; the listings would show it.
  expect_old();
}

// A stop after the journal is written: the next start finishes the set,
// whether the directories were exchanged or not.
TEST_F(staged, a_start_finishes_a_committed_set) {
  for (const bool switched : {false, true}) {
    SCOPED_TRACE(switched ? "switched" : "not switched");
    // The pass before left the new contents in place. Without this reset the second pass would
    // find them even if recover did nothing.
    state.write("db/modem-config-1", "old one");
    state.write("db/modem-config-2", "old two");
    state.write("areas", "old areas");
    {
      kvnd::staged_files set(db());
      fill(set);
      set.commit();
      // Once the directories are exchanged, a recover that exchanged them again would bring the
      // old files back; expect_new rules that out.
      if (switched) set.switch_in();
    }  // stopped here: the committed set's files stay for the next start
    EXPECT_EQ(kvnd::staged_files::recover(db()), 3u);
    expect_new();
  }
  EXPECT_EQ(kvnd::staged_files::recover(db()), 0u) << "nothing left to finish";
}

TEST_F(staged, a_start_removes_a_generation_never_committed) {
  {
    kvnd::staged_files set(db());
    fill(set);
    // Without the commit the set would clear up after itself when it goes, and there would be no
    // db.next for recover to remove.
    set.commit();
  }
  std::filesystem::remove(state.file("db.journal"));  // as if the stop came just before it
  EXPECT_EQ(kvnd::staged_files::recover(db()), 0u);
  EXPECT_EQ(read_file(in_db("modem-config-1")), "old one");
  EXPECT_FALSE(std::filesystem::exists(state.file("db.next")));
}

TEST_F(staged, a_journal_that_does_not_read_whole_finishes_nothing) {
  std::filesystem::create_directories(state.file("db.next"));
  // A next generation lies ready, so a recover that acted on a bad journal would show as "new one"
  // in db.
  state.write("db.next/modem-config-1", "new one");
  for (const char* text : {"staged set 2\nmove\n0\n2\nmodem-config-1\n", "staged set 1\n1\n", "something else\n"}) {
    SCOPED_TRACE(text);
    state.write("db.journal", text);
    EXPECT_EQ(kvnd::staged_files::recover(db()), 0u);
    EXPECT_EQ(read_file(in_db("modem-config-1")), "old one");
    // The unreadable journal is deleted as well, so the next start does not meet it again.
    EXPECT_FALSE(std::filesystem::exists(state.file("db.journal")));
  }
}

TEST_F(staged, what_interrupted_stores_leave_beside_the_files_goes) {
  // A leftover ends in ".staged" or in a dot and six letters or digits. "notes" and "a8Bc9" have
  // only five, and "other" is not one of our names, so the last three stay.
  for (const char* name : {"modem-config-1.staged", "modem-config-1.a8Bc9Z", "service-areas.Q1w2E3",
                           "modem-config-1.notes", "other.staged", "modem-config-1.a8Bc9"}) {
    state.write("db/" + std::string(name), "left");
  }
  // The predicate is asked about the name without its suffix: "service-areas.Q1w2E3" goes because
  // "service-areas" is ours, even though no file of that name exists here.
  const auto ours = [](std::string_view name) { return name == "modem-config-1" || name == "service-areas"; };
  EXPECT_THAT(kvnd::remove_stale_temporaries(db(), ours),
              UnorderedElementsAre("modem-config-1.staged", "modem-config-1.a8Bc9Z", "service-areas.Q1w2E3"));
  EXPECT_THAT(names_in(db()), UnorderedElementsAre("modem-config-1", "modem-config-2", "service-bounds-1",
                                                   "modem-config-1.notes", "other.staged", "modem-config-1.a8Bc9"));
}

}  // namespace
