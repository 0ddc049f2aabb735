// Files stored together: written beside their targets, switched in by
// renames once a journal names them, and finished by the next start when a
// stop came between; what interrupted stores leave is removed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "upload/staged_files.h"

namespace {

using namespace tarv::testing;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

std::vector<std::string> names_in(const scratch_dir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

class staged : public testing::Test {
 protected:
  staged() {
    dir.write("modem-config-1", "old one");
    dir.write("modem-config-2", "old two");
    received.write("one", "new one");
    received.write("two", "new two");
  }
  std::string journal() const { return dir.file("configuration.journal"); }
  // A set of both files, committed.
  void commit(kvnd::staged_files& set) {
    set.add(received.file("one"), dir.file("modem-config-1"));
    set.add(received.file("two"), dir.file("modem-config-2"));
    set.commit();
  }

  scratch_dir dir;
  scratch_dir received;
};

TEST_F(staged, the_targets_change_only_when_the_set_is_switched_in) {
  kvnd::staged_files set(journal());
  commit(set);
  EXPECT_EQ(read_file(dir.file("modem-config-1")), "old one");
  EXPECT_EQ(read_file(dir.file("modem-config-1.staged")), "new one");
  EXPECT_TRUE(std::filesystem::exists(journal()));
  set.switch_in();
  EXPECT_EQ(read_file(dir.file("modem-config-1")), "new one");
  EXPECT_EQ(read_file(dir.file("modem-config-2")), "new two");
  set.finish();
  EXPECT_THAT(names_in(dir), UnorderedElementsAre("modem-config-1", "modem-config-2")) << "no journal left";
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(std::filesystem::status(dir.file("modem-config-1")).permissions(),
            static_cast<std::filesystem::perms>(0666 & ~mask));
}

TEST_F(staged, a_set_never_committed_leaves_the_targets_and_takes_its_files_along) {
  {
    kvnd::staged_files set(journal());
    set.add(received.file("one"), dir.file("modem-config-1"));
  }
  EXPECT_THAT(names_in(dir), UnorderedElementsAre("modem-config-1", "modem-config-2"));
  EXPECT_EQ(read_file(dir.file("modem-config-1")), "old one");
}

// A stop after the journal is written, at each point of the renames: the
// next start finishes the set.
TEST_F(staged, a_start_finishes_a_committed_set_wherever_its_renames_stopped) {
  for (int renamed = 0; renamed <= 2; ++renamed) {
    SCOPED_TRACE(renamed);
    dir.write("modem-config-1", "old one");
    dir.write("modem-config-2", "old two");
    {
      kvnd::staged_files set(journal());
      commit(set);
      if (renamed >= 1) std::filesystem::rename(dir.file("modem-config-1.staged"), dir.file("modem-config-1"));
      if (renamed >= 2) std::filesystem::rename(dir.file("modem-config-2.staged"), dir.file("modem-config-2"));
    }  // stopped here: the committed set's files stay for the next start
    EXPECT_THAT(kvnd::staged_files::recover(journal()),
                ElementsAre(dir.file("modem-config-1"), dir.file("modem-config-2")));
    EXPECT_EQ(read_file(dir.file("modem-config-1")), "new one");
    EXPECT_EQ(read_file(dir.file("modem-config-2")), "new two");
    EXPECT_THAT(names_in(dir), UnorderedElementsAre("modem-config-1", "modem-config-2"));
  }
  EXPECT_THAT(kvnd::staged_files::recover(journal()), IsEmpty()) << "nothing left to finish";
}

TEST_F(staged, a_journal_that_does_not_read_whole_moves_nothing) {
  dir.write("modem-config-1.staged", "new one");
  for (const char* text : {"staged set 1\n2\n", "staged set 1\n1\n" , "something else\n"}) {
    SCOPED_TRACE(text);
    dir.write("configuration.journal", std::string(text) + dir.file("modem-config-1") + "\n");
    EXPECT_THAT(kvnd::staged_files::recover(journal()), IsEmpty());
    EXPECT_EQ(read_file(dir.file("modem-config-1")), "old one");
    EXPECT_FALSE(std::filesystem::exists(journal()));
  }
}

TEST_F(staged, what_interrupted_stores_leave_beside_the_files_goes) {
  for (const char* name : {"modem-config-1.staged", "modem-config-1.a8Bc9Z", "service-areas.Q1w2E3",
                           "modem-config-1.notes", "other.staged", "modem-config-1.a8Bc9"}) {
    dir.write(name, "left");
  }
  const auto ours = [](std::string_view name) { return name == "modem-config-1" || name == "service-areas"; };
  EXPECT_THAT(kvnd::remove_stale_temporaries(dir.path().string(), ours),
              UnorderedElementsAre("modem-config-1.staged", "modem-config-1.a8Bc9Z", "service-areas.Q1w2E3"));
  EXPECT_THAT(names_in(dir), UnorderedElementsAre("modem-config-1", "modem-config-2", "modem-config-1.notes",
                                                  "other.staged", "modem-config-1.a8Bc9"));
}

}  // namespace
