// Application packages: the manifest, the checks that all come before the
// first write, the installation into a private tree, the programs stopped
// by name (only the test's own, in a private PID namespace) and the end of
// the daemon through the upload manager's installation.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "common/param/parameter_set.h"
#include "daemon/core/terminate.h"
#include "daemon/upload/application_update.h"
#include "daemon/upload/manifest.h"
#include "daemon/upload/package.h"
#include "daemon/upload/upload_manager.h"
#include "tests/support/byte_source.h"
#include "tests/support/bytes.h"
#include "tests/support/lzma_package.h"
#include "tests/support/named_process.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace tarv::testing;
using testing::ElementsAre;
using testing::Pair;

// The digest by an independent tool.
std::string md5_of(const bytes& data) {
  scratch_dir dir;
  const std::string path = dir.write("data", std::string(data.begin(), data.end()));
  return run_program({"md5sum", path}).output.substr(0, 32);
}

kvnd::received_list received(const package_files& files) {
  byte_source in(package_stream(files));
  kvnd::received_list list;
  kvnd::unpack(in, list);
  return list;
}

mode_t mode_of(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// ---- the manifest ----

std::map<std::string, std::string> read_manifest_text(const std::string& text) {
  scratch_dir dir;
  std::map<std::string, std::string> entries;
  for (const auto& [name, e] : kvnd::read_manifest(dir.write("manifest", text))) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(e.mode));
    entries[name] = std::string(mode) + " " + e.directory + " " + e.md5;
  }
  return entries;
}

TEST(manifest, fields_comments_and_later_lines) {
  const std::string text =
      "; application 2.0\r\n"
      "\r\n"
      "\n"
      "tarvd,755,/usr/sbin,0123456789abcdef0123456789abcdef\r\n"
      "tarvc,,,0750,,/usr/bin\r,fedcba9876543210fedcba9876543210\n"
      "tarvd,700,/usr/local/sbin,00000000000000000000000000000000,extra fields\n"
      "last,644,/etc,11111111111111111111111111111111";
  EXPECT_THAT(read_manifest_text(text),
              ElementsAre(Pair("last", "644 /etc 11111111111111111111111111111111"),
                          Pair("tarvc", "750 /usr/bin fedcba9876543210fedcba9876543210"),
                          Pair("tarvd", "700 /usr/local/sbin 00000000000000000000000000000000")));
}

TEST(manifest, a_line_longer_than_254_characters_ends_the_reading) {
  const std::string fits = "a,644,/" + std::string(254 - 7 - 33, 'd') + ",11111111111111111111111111111111";
  ASSERT_EQ(fits.size(), 254u);
  EXPECT_EQ(read_manifest_text(fits + "\nb,644,/x,22222222222222222222222222222222\n").size(), 2u);
  const std::string too_long = "a,644,/" + std::string(255 - 7 - 33, 'd') + ",11111111111111111111111111111111";
  EXPECT_TRUE(read_manifest_text(too_long + "\nbroken line\n").empty());
  EXPECT_EQ(read_manifest_text("b,644,/x,22222222222222222222222222222222\n" + too_long + "\nbroken\n").size(), 1u);
}

TEST(manifest, failures) {
  const std::pair<const char*, const char*> cases[] = {
      {"tarvd,755,/usr/sbin\n", "invalid manifest"},
      {"tarvd,rwx,/usr/sbin,0123456789abcdef0123456789abcdef\n", "invalid manifest"},
      {"tarvd,789,/usr/sbin,0123456789abcdef0123456789abcdef\n", "invalid manifest"},
      // A directory that climbs out of where packages install.
      {"tarvd,755,/../../etc,0123456789abcdef0123456789abcdef\n", "invalid manifest"},
      {"tarvd,755,/opt/tarv/..,0123456789abcdef0123456789abcdef\n", "invalid manifest"},
      {"tarvd,755,..,0123456789abcdef0123456789abcdef\n", "invalid manifest"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      read_manifest_text(text);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), message);
    }
  }
  try {
    kvnd::read_manifest("/nonexistent/manifest");
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "failed to open manifest");
  }
}

// ---- installing ----

// A private destination tree: the unit's /usr/sbin and /usr/lib/tarv, with
// an older program already in place.
class application : public testing::Test {
 protected:
  application() {
    std::filesystem::create_directories(root.file("usr/sbin"));
    std::filesystem::create_directories(root.file("usr/lib/tarv"));
    root.write("usr/sbin/tarvd", "old daemon");
    ::umask(022);
  }

  std::string manifest_for(const package_files& files) {
    std::string text = "; made by the test\n";
    for (const auto& [name, content] : files) {
      const std::string directory = name.ends_with(".so") ? "/usr/lib/tarv" : "/usr/sbin";
      const std::string mode = name.ends_with(".so") ? "644" : "755";
      text += name + "," + mode + "," + directory + "," + md5_of(content) + "\r\n";
    }
    return text;
  }

  // The manifest describes described; the package carries carried.
  kvnd::received_list package(const package_files& described, const package_files& carried) {
    package_files all = {{"manifest", text(manifest_for(described))}};
    all.insert(all.end(), carried.begin(), carried.end());
    return received(all);
  }

  std::string prefix() const { return root.path().string(); }
  std::string installed(const std::string& path) const { return read_file(root.file(path)); }

  scratch_dir root;
  const package_files programs = {
      {"tarvd", text("new daemon")},
      {"libtarv.so", pattern()},
      {"tarvc", text("new console")},
  };

 private:
  static bytes pattern() {
    bytes b(5000);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
    return b;
  }
};

TEST_F(application, a_package_that_matches_its_manifest_is_installed_exactly) {
  auto files = package(programs, programs);
  kvnd::install_application(files, kvnd::check_application(files), prefix());
  EXPECT_EQ(installed("usr/sbin/tarvd"), "new daemon");
  EXPECT_EQ(installed("usr/sbin/tarvc"), "new console");
  EXPECT_EQ(text(installed("usr/lib/tarv/libtarv.so")), programs[1].second);
  EXPECT_EQ(mode_of(root.file("usr/sbin/tarvd")), 0755u);
  EXPECT_EQ(mode_of(root.file("usr/sbin/tarvc")), 0755u);
  EXPECT_EQ(mode_of(root.file("usr/lib/tarv/libtarv.so")), 0644u);
}

TEST_F(application, a_package_that_fails_a_check_installs_nothing) {
  struct refusal {
    const char* name;
    package_files described;
    package_files carried;
    const char* message;
  };
  const package_files tampered = {programs[0], {"libtarv.so", text("tampered")}, programs[2]};
  const refusal cases[] = {
      {"extra file", {programs[0], programs[1]}, programs, "Extra files in application upload"},
      {"missing file", programs, {programs[0], programs[1]}, "Files missing in application upload"},
      {"digest mismatch", programs, tampered, "MD5 file checksum failed for application file"},
      {"twice instead of another", programs, {programs[0], programs[1], programs[1]},
       "Files missing in application upload"},
      {"too many", {programs[0], programs[1]}, {programs[0], programs[1], programs[1]},
       "Files missing in application upload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = package(c.described, c.carried);
    try {
      kvnd::check_application(files);
      ADD_FAILURE() << "passed its check";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), c.message);
    }
    EXPECT_EQ(installed("usr/sbin/tarvd"), "old daemon");
    EXPECT_FALSE(std::filesystem::exists(root.file("usr/sbin/tarvc")));
    EXPECT_FALSE(std::filesystem::exists(root.file("usr/lib/tarv/libtarv.so")));
  }
}

TEST_F(application, a_failure_while_writing_names_the_file) {
  std::filesystem::remove_all(root.file("usr/lib/tarv"));
  auto files = package(programs, programs);
  try {
    kvnd::install_application(files, kvnd::check_application(files), prefix());
    ADD_FAILURE() << "installed";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()), "unable to install application file '" + root.file("usr/lib/tarv") +
                                                "/libtarv.so': No such file or directory (2)");
  }
  EXPECT_EQ(installed("usr/sbin/tarvd"), "new daemon") << "written before the failing file";
  EXPECT_FALSE(std::filesystem::exists(root.file("usr/sbin/tarvc")));
}

// ---- stopping the programs an update replaces, and ending the daemon ----

class private_processes : public application {
 protected:
  void SetUp() override {
    if (!in_private_processes()) GTEST_SKIP() << "needs a private PID namespace (tests/tools/private-processes)";
  }
  scratch_dir programs_dir;
};

TEST_F(private_processes, the_console_and_lcd_are_stopped_and_nothing_else) {
  named_process console(programs_dir, "tarvc");
  named_process lcd(programs_dir, "lcd");
  named_process editor_cli(programs_dir, "tarvcfg");
  named_process other(programs_dir, "xtarvc");
  kvnd::stop_replaced_programs();
  EXPECT_EQ(console.ended_by(), SIGTERM);
  EXPECT_EQ(lcd.ended_by(), SIGTERM);
  EXPECT_EQ(editor_cli.ended_by(300ms), std::nullopt);
  EXPECT_EQ(other.ended_by(0ms), std::nullopt);
}

class apply_work : public private_processes {
 protected:
  apply_work() {
    params.set("UPLOAD-TIMEOUT", 0, "5");
    params.set("APPLICATION-ROOT", 0, prefix());
    uploads.load({params, true});
  }
  kvnd::parameter_set params;
  kvnd::upload_manager uploads;
};

TEST_F(apply_work, an_application_package_is_installed_then_the_daemon_ends) {
  named_process console(programs_dir, "tarvc");
  kvnd::received_list files = package(programs, programs);
  EXPECT_THROW(uploads.install(files), kvnd::terminate);
  EXPECT_EQ(installed("usr/sbin/tarvd"), "new daemon");
  EXPECT_EQ(console.ended_by(), SIGTERM);
}

TEST_F(apply_work, a_refused_package_is_reported_and_stops_nothing) {
  named_process console(programs_dir, "tarvc");
  auto files = package(programs, {programs[0], programs[1]});
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(f.path());
  EXPECT_EQ(uploads.install(files), "Files missing in application upload") << "the daemon runs on";
  files.clear();
  for (const auto& path : paths) EXPECT_FALSE(std::filesystem::exists(path)) << "deleted with the received files";
  EXPECT_EQ(installed("usr/sbin/tarvd"), "old daemon");
  EXPECT_EQ(console.ended_by(200ms), std::nullopt);
}

}  // namespace
