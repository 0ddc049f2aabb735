// The manager tree: order of operations, lifecycle states, bring-up of late
// children and the unwinding of a failed start.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/param/parameter_set.h"
#include "daemon/core/manager.h"

namespace {

using kvnd::lifecycle;
using testing::ElementsAre;

// Writes "<name>.<operation>" for each hook called; fails the operations
// named in fail_on.
class probe : public kvnd::parent_manager {
 public:
  // Keeps only a reference to the journal, which all probes of a tree share, so the journal must
  // outlive them; the fixture declares it ahead of root for that reason.
  probe(std::vector<std::string>& journal, std::string name) : journal_(journal), name_(std::move(name)) {}

  // Holds bare operation names such as "start", without the probe's own name in front.
  std::set<std::string> fail_on;
  const kvnd::parameter_set* last_params = nullptr;  // only while the caller's set lives
  // Taken during the load itself, so a test can still ask after the call, when the set behind
  // last_params may be gone.
  bool last_params_empty = false;
  bool last_initial = false;

 protected:
  void on_load(const kvnd::config_arg& arg) override {
    last_params = &arg.params;
    last_params_empty = arg.params.empty();
    last_initial = arg.initial;
    record("load");
  }
  void on_start() override { record("start"); }
  void on_reload(const kvnd::config_arg& arg) override {
    last_params = &arg.params;
    last_initial = arg.initial;
    record("reload");
  }
  void on_save(kvnd::parameter_set&) override { record("save"); }
  void on_stop() override { record("stop"); }
  void on_unload() override { record("unload"); }

 private:
  // The entry is written before the throw, so a hook that fails still shows up in the journal at
  // its place in the order.
  void record(const std::string& operation) {
    journal_.push_back(name_ + "." + operation);
    if (fail_on.count(operation) != 0) throw std::runtime_error(name_ + " failed to " + operation);
  }

  std::vector<std::string>& journal_;
  std::string name_;
};

class manager_tree : public testing::Test {
 protected:
  // The children join while root is not yet loaded, so no hook runs here and the journal starts
  // empty. The initializers follow the order of the members below: journal before root, and a
  // before a1, which hangs under a.
  manager_tree()
      : root(journal, "root"),
        a(root.add_child<probe>(journal, "a")),
        a1(a.add_child<probe>(journal, "a1")),
        b(root.add_child<probe>(journal, "b")) {}

  // Calling load or start on root directly moves only the states of its children; root has no
  // parent to move its own, so the transitions here do it. Clearing the journal leaves a test with
  // just the entries made after the bring-up.
  void bring_up_root() {
    kvnd::transition(root, lifecycle::loading, lifecycle::loaded, [&] { root.load({params, true}); });
    kvnd::transition(root, lifecycle::starting, lifecycle::running, [&] { root.start(); });
    journal.clear();
  }

  std::vector<std::string> journal;
  kvnd::parameter_set params;
  probe root;
  probe& a;
  probe& a1;
  probe& b;
};

// The walk goes depth first: a1 is a child of a and so comes before b. Stop and unload take the
// same parent-first order, unlike the unwinding of a failed start, which takes siblings backwards.
TEST_F(manager_tree, operations_run_parent_first_then_children_in_order) {
  root.load({params, true});
  root.start();
  root.save(params);
  root.stop();
  root.unload();
  EXPECT_THAT(journal, ElementsAre("root.load", "a.load", "a1.load", "b.load",      //
                                   "root.start", "a.start", "a1.start", "b.start",  //
                                   "root.save", "a.save", "a1.save", "b.save",      //
                                   "root.stop", "a.stop", "a1.stop", "b.stop",      //
                                   "root.unload", "a.unload", "a1.unload", "b.unload"));
  EXPECT_EQ(a.parent(), &root);
  EXPECT_EQ(a1.parent(), &a);
  EXPECT_EQ(a.state(), lifecycle::unloaded);
}

TEST_F(manager_tree, children_pass_through_the_lifecycle_states) {
  root.load({params, true});
  EXPECT_EQ(a.state(), lifecycle::loaded);
  EXPECT_EQ(a1.state(), lifecycle::loaded);
  // Compares addresses: the set handed to root reaches the grandchild itself, not as a copy.
  EXPECT_EQ(a1.last_params, &params);
  root.start();
  EXPECT_EQ(b.state(), lifecycle::running);
  root.save(params);
  EXPECT_EQ(b.state(), lifecycle::running);
  root.stop();
  EXPECT_EQ(b.state(), lifecycle::loaded);
}

TEST_F(manager_tree, child_added_to_a_running_parent_comes_up_at_once) {
  bring_up_root();
  // Root is running, so add_child loads and starts the new child before it returns; nothing has to
  // be waited for.
  probe& late = root.add_child<probe>(journal, "late");
  EXPECT_THAT(journal, ElementsAre("late.load", "late.start"));
  EXPECT_EQ(late.state(), lifecycle::running);
  EXPECT_TRUE(late.last_initial);
  EXPECT_TRUE(late.last_params_empty);
}

TEST_F(manager_tree, failing_start_stops_earlier_siblings_in_reverse_order) {
  probe& c = root.add_child<probe>(journal, "c");
  c.fail_on = {"start"};
  kvnd::transition(root, lifecycle::loading, lifecycle::loaded, [&] { root.load({params, true}); });
  journal.clear();
  EXPECT_THROW(kvnd::transition(root, lifecycle::starting, lifecycle::running, [&] { root.start(); }),
               std::runtime_error);
  // The fourth child fails after a and b are up. Siblings are stopped last to first, b and then a,
  // but inside a the stop is again parent first, a before a1. Neither c nor root gets a stop, as
  // neither finished its start.
  EXPECT_THAT(journal,
              ElementsAre("root.start", "a.start", "a1.start", "b.start", "c.start", "b.stop", "a.stop", "a1.stop"));
  EXPECT_EQ(a.state(), lifecycle::loaded);
  EXPECT_EQ(b.state(), lifecycle::loaded);
  EXPECT_EQ(c.state(), lifecycle::loaded);
  EXPECT_EQ(root.state(), lifecycle::loaded) << "the caller's transition restores the root";
}

TEST_F(manager_tree, reload_brings_up_a_never_loaded_child_and_reloads_running_ones) {
  bring_up_root();
  probe& late = root.add_child<probe>(journal, "late");
  // The state is set by hand because adding the child to a running root has already brought it up;
  // no unload hook runs for it.
  late.set_state(lifecycle::unloaded);  // as if its bring-up had not happened
  journal.clear();
  kvnd::parameter_set fresh;
  fresh.set("X", 0, "1");
  kvnd::transition(root, lifecycle::reloading, lifecycle::running, [&] { root.reload({fresh, false}); });
  EXPECT_THAT(journal, ElementsAre("root.reload", "a.reload", "a1.reload", "b.reload", "late.load", "late.start"));
  EXPECT_EQ(late.state(), lifecycle::running);
  EXPECT_EQ(late.last_params, &fresh);
  // The reload was given initial as false, yet a child that comes up during it gets a load marked
  // initial, while b, already running, sees the false passed in.
  EXPECT_TRUE(late.last_initial);
  EXPECT_FALSE(b.last_initial);
}

TEST_F(manager_tree, reload_of_a_stopped_child_is_a_logic_error) {
  bring_up_root();
  // Changes the state only, without the stop hook, so the reload meets a child that is neither
  // running nor unloaded.
  b.set_state(lifecycle::loaded);
  try {
    root.reload({params, false});
    FAIL() << "reload accepted a stopped child";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "invalid child state");
  }
}

TEST_F(manager_tree, failed_operation_restores_the_previous_state) {
  bring_up_root();
  b.fail_on = {"save"};
  // By the time b throws, a has finished its save and is back in running; b falls back to running
  // too, although its hook failed.
  EXPECT_THROW(root.save(params), std::runtime_error);
  EXPECT_EQ(a.state(), lifecycle::running);
  EXPECT_EQ(b.state(), lifecycle::running);
}

TEST(manager_impl, instance_pointer_lives_with_the_manager) {
  // A type local to this test, so nothing else can have made an instance and the pointer must
  // start out null.
  struct only : kvnd::manager_impl<only, kvnd::manager> {};
  EXPECT_EQ(only::instance(), nullptr);
  {
    only m;
    EXPECT_EQ(only::instance(), &m);
  }
  EXPECT_EQ(only::instance(), nullptr);
}

}  // namespace
