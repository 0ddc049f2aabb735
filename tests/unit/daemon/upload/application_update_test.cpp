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

#include "common/package/signature.h"
#include "common/param/parameter_set.h"
#include "daemon/core/terminate.h"
#include "daemon/upload/application_key.h"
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
  // The directory must outlive the md5sum run, so it is a local that ends with the function. The
  // tool prints 32 hex digits followed by the file name, and substr keeps the digits.
  scratch_dir dir;
  const std::string path = dir.write("data", std::string(data.begin(), data.end()));
  return run_program({"md5sum", path}).output.substr(0, 32);
}

// Sends the files through the daemon's own unpacking, so the tests work on the same kind of list,
// backed by files on disk, as an upload produces.
kvnd::received_list received(const package_files& files) {
  byte_source in(package_stream(files));
  kvnd::received_list list;
  kvnd::unpack(in, list);
  return list;
}

mode_t mode_of(const std::string& path) {
  // Zeroed first, so a path that doesn't exist reads as mode 0 and fails the comparison instead of
  // giving a random value.
  struct stat status {};
  ::stat(path.c_str(), &status);
  // The mask drops the file type and keeps the permission bits together with set-user-ID,
  // set-group-ID and sticky, so an unwanted special bit would show up too.
  return status.st_mode & 07777;
}

// ---- the manifest ----

std::map<std::string, std::string> read_manifest_text(const std::string& text) {
  scratch_dir dir;
  std::map<std::string, std::string> entries;
  // Flattens each entry to "mode directory md5" so that a whole manifest can be compared in one
  // statement.
  for (const auto& [name, e] : kvnd::read_manifest(dir.write("manifest", text))) {
    char mode[8];
    // Octal without a leading zero: the manifest's 0750 comes back as "750".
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
  // The map sorts by name, hence the order here. The tarvc line shows that repeated commas count
  // as one separator and that a stray carriage return is dropped. The second tarvd line replaces
  // the first and its extra field is ignored, and the last line counts although no newline ends
  // it.
  EXPECT_THAT(read_manifest_text(text),
              ElementsAre(Pair("last", "644 /etc 11111111111111111111111111111111"),
                          Pair("tarvc", "750 /usr/bin fedcba9876543210fedcba9876543210"),
                          Pair("tarvd", "700 /usr/local/sbin 00000000000000000000000000000000")));
}

TEST(manifest, a_line_longer_than_254_characters_ends_the_reading) {
  // 7 characters stand before the run of d and 33 after it (a comma and 32 digits), so 214 of them
  // make exactly 254.
  const std::string fits = "a,644,/" + std::string(254 - 7 - 33, 'd') + ",11111111111111111111111111111111";
  ASSERT_EQ(fits.size(), 254u);
  EXPECT_EQ(read_manifest_text(fits + "\nb,644,/x,22222222222222222222222222222222\n").size(), 2u);
  const std::string too_long = "a,644,/" + std::string(255 - 7 - 33, 'd') + ",11111111111111111111111111111111";
  // The broken line would raise "invalid manifest" if it were reached; an empty result without an
  // exception proves that reading stopped at the long line.
  EXPECT_TRUE(read_manifest_text(too_long + "\nbroken line\n").empty());
  // Entries read before the long line are kept.
  EXPECT_EQ(read_manifest_text("b,644,/x,22222222222222222222222222222222\n" + too_long + "\nbroken\n").size(), 1u);
}

TEST(manifest, failures) {
  // In turn: a missing digest, a mode that isn't a number, a mode with the digits 8 and 9, which
  // octal doesn't have, and then directories with a \"..\" component at the front, at the end and
  // alone.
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
  // A file that can't be opened has its own message, distinct from one with bad content.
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
  // The umask is set for the whole process. With 022, the modes 755 and 644 used here lose no
  // bits, so the mode checks don't depend on the shell that started the tests.
  application() {
    std::filesystem::create_directories(root.file("usr/sbin"));
    std::filesystem::create_directories(root.file("usr/lib/tarv"));
    root.write("usr/sbin/tarvd", "old daemon");
    ::umask(022);
  }

  // Describes the files as a correct package would: libraries go to /usr/lib/tarv with 644, other
  // files to /usr/sbin with 755. Directories are written without the prefix, which is added only
  // when installing.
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
    // The manifest travels as an ordinary file of the package, placed first. Passing two different
    // lists makes a package that contradicts its own manifest.
    package_files all = {{"manifest", text(manifest_for(described))}};
    all.insert(all.end(), carried.begin(), carried.end());
    return received(all);
  }

  // Goes in front of each manifest directory, so that /usr/sbin means root's usr/sbin and not the
  // machine's.
  std::string prefix() const { return root.path().string(); }
  std::string installed(const std::string& path) const { return read_file(root.file(path)); }

  scratch_dir root;
  // Tests use these by index and rely on the order: the library stands between the two programs,
  // so a failure on it leaves one program written and one untouched.
  const package_files programs = {
      {"tarvd", text("new daemon")},
      {"libtarv.so", pattern()},
      {"tarvc", text("new console")},
  };

 private:
  // 5000 bytes of binary content that runs through all 256 values, zero included, so treating the
  // file as text or cutting it short would show.
  static bytes pattern() {
    bytes b(5000);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
    return b;
  }
};

TEST_F(application, a_package_that_matches_its_manifest_is_installed_exactly) {
  auto files = package(programs, programs);
  // check_application returns the parsed manifest, and install_application takes its directories
  // and modes from it; the check therefore has to come first.
  kvnd::install_application(files, kvnd::check_application(files), prefix());
  EXPECT_EQ(installed("usr/sbin/tarvd"), "new daemon");
  EXPECT_EQ(installed("usr/sbin/tarvc"), "new console");
  // Compared as bytes against the original, since the library's content isn't text.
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
  // Same names and count as programs, so only the digest can give it away.
  const package_files tampered = {programs[0], {"libtarv.so", text("tampered")}, programs[2]};
  // Counting files isn't enough: with libtarv.so sent twice in place of tarvc the number is right,
  // yet tarvc is missing. A repeated file is reported as \"Files missing\" even when the manifest
  // lists only two; \"Extra files\" is for a name the manifest doesn't have.
  const refusal cases[] = {
      {"extra file", {programs[0], programs[1]}, programs, "Extra files in application upload"},
      {"missing file", programs, {programs[0], programs[1]}, "Files missing in application upload"},
      {"digest mismatch", programs, tampered, "MD5 file checksum failed for application file"},
      {"twice instead of another",
       programs,
       {programs[0], programs[1], programs[1]},
       "Files missing in application upload"},
      {"too many",
       {programs[0], programs[1]},
       {programs[0], programs[1], programs[1]},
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
    // The old program must still be there and the new ones absent, which shows that the check
    // itself writes nothing into the tree.
    EXPECT_EQ(installed("usr/sbin/tarvd"), "old daemon");
    EXPECT_FALSE(std::filesystem::exists(root.file("usr/sbin/tarvc")));
    EXPECT_FALSE(std::filesystem::exists(root.file("usr/lib/tarv/libtarv.so")));
  }
}

TEST_F(application, a_failure_while_writing_names_the_file) {
  // The check still passes, because it looks only at the package; the missing directory is first
  // noticed when the library is written.
  std::filesystem::remove_all(root.file("usr/lib/tarv"));
  auto files = package(programs, programs);
  try {
    kvnd::install_application(files, kvnd::check_application(files), prefix());
    ADD_FAILURE() << "installed";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()), "unable to install application file '" + root.file("usr/lib/tarv") +
                                               "/libtarv.so': No such file or directory (2)");
  }
  // Files are written in package order and earlier ones are not rolled back: tarvd is already new,
  // while tarvc after the failing library was never reached.
  EXPECT_EQ(installed("usr/sbin/tarvd"), "new daemon") << "written before the failing file";
  EXPECT_FALSE(std::filesystem::exists(root.file("usr/sbin/tarvc")));
}

// ---- stopping the programs an update replaces, and ending the daemon ----

class private_processes : public application {
 protected:
  // Programs are stopped by name, so outside a private namespace the call could hit real processes
  // of the machine. A skip in SetUp keeps the test body from running, though the fixture's
  // constructors have run by then.
  void SetUp() override {
    if (!in_private_processes()) GTEST_SKIP() << "needs a private PID namespace (tests/tools/private-processes)";
  }
  scratch_dir programs_dir;
};

TEST_F(private_processes, the_console_and_lcd_are_stopped_and_nothing_else) {
  // The last two names contain \"tarvc\", one at the start and one at the end, so a match on part
  // of a name would stop them as well.
  named_process console(programs_dir, "tarvc");
  named_process lcd(programs_dir, "lcd");
  named_process editor_cli(programs_dir, "tarvcfg");
  named_process other(programs_dir, "xtarvc");
  kvnd::stop_replaced_programs();
  EXPECT_EQ(console.ended_by(), SIGTERM);
  EXPECT_EQ(lcd.ended_by(), SIGTERM);
  // nullopt means still running after the wait. The 300 ms give a wrong signal time to arrive; the
  // next check needs no wait of its own because that time has already passed.
  EXPECT_EQ(editor_cli.ended_by(300ms), std::nullopt);
  EXPECT_EQ(other.ended_by(0ms), std::nullopt);
}

class apply_work : public private_processes {
 protected:
  apply_work() {
    // No APPLICATION-KEY is set here, so these tests also show that an unsigned package is
    // accepted by a unit without a key.
    params.set("UPLOAD-TIMEOUT", 0, "5");
    params.set("APPLICATION-ROOT", 0, prefix());
    // Has to follow the sets above, as the manager takes its settings at load. The base fixture is
    // complete by now, so prefix() can be used.
    uploads.load({params, true});
  }
  kvnd::parameter_set params;
  kvnd::upload_manager uploads;
};

TEST_F(apply_work, an_application_package_is_installed_then_the_daemon_ends) {
  named_process console(programs_dir, "tarvc");
  kvnd::received_list files = package(programs, programs);
  // A successful installation doesn't return: it leaves by throwing kvnd::terminate, which carries
  // the end of the daemon up to its caller. The files are in place and the console is stopped by
  // then.
  EXPECT_THROW(uploads.install(files), kvnd::terminate);
  EXPECT_EQ(installed("usr/sbin/tarvd"), "new daemon");
  EXPECT_EQ(console.ended_by(), SIGTERM);
}

TEST_F(apply_work, a_refused_package_is_reported_and_stops_nothing) {
  named_process console(programs_dir, "tarvc");
  auto files = package(programs, {programs[0], programs[1]});
  std::vector<std::string> paths;
  // The paths are noted now because clearing the list takes away the objects that know them.
  for (const auto& f : files) paths.push_back(f.path());
  // A refusal comes back as the returned text, not as an exception, so the daemon can report it
  // and carry on.
  EXPECT_EQ(uploads.install(files), "Files missing in application upload") << "the daemon runs on";
  files.clear();
  for (const auto& path : paths) EXPECT_FALSE(std::filesystem::exists(path)) << "deleted with the received files";
  EXPECT_EQ(installed("usr/sbin/tarvd"), "old daemon");
  // The check comes before the stopping, so a refused package must leave the console running.
  EXPECT_EQ(console.ended_by(200ms), std::nullopt);
}

}  // namespace

// ---- signatures ----

// Keys and signatures by the openssl tool, as a vendor makes them.
class signing : public application {
 protected:
  signing() {
    // Two key pairs, so that a well-formed signature by the wrong key can be told apart from a
    // damaged one.
    own_key = make_key("own");
    other_key = make_key("other");
  }

  // Writes name.pem and name.pub side by side and returns the path of the private one; public_key
  // depends on this naming.
  std::string make_key(const std::string& name) {
    const std::string private_key = keys.file(name + ".pem");
    run_program({"openssl", "genpkey", "-algorithm", "ed25519", "-out", private_key});
    run_program({"openssl", "pkey", "-in", private_key, "-pubout", "-out", keys.file(name + ".pub")});
    return private_key;
  }

  // The openssl tool's Ed25519 signature of the content, in base64.
  std::string sign(const std::string& content, const std::string& private_key) {
    // The content and sig files are reused by each call, which works because the signature is read
    // back before the function returns.
    const std::string in = keys.write("content", content);
    // Ed25519 signs the message itself and not a digest made beforehand, which is what -rawin asks
    // for.
    run_program({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", private_key, "-in", in, "-out", keys.file("sig")});
    // -w0 turns off line wrapping. The signature has to stay on the single manifest line that
    // carries it.
    std::string base64 = run_program({"base64", "-w0", keys.file("sig")}).output;
    return base64;
  }

  // Computes the digests with sha256sum instead of the code under test. The result is sorted by
  // name, and a name that occurs twice keeps its last digest.
  static std::map<std::string, tarv::package::sha256_digest> digests_of(const package_files& files) {
    std::map<std::string, tarv::package::sha256_digest> digests;
    for (const auto& [name, content] : files) {
      scratch_dir dir;
      const std::string path = dir.write("data", std::string(content.begin(), content.end()));
      const std::string hex = run_program({"sha256sum", path}).output.substr(0, 64);
      tarv::package::sha256_digest d{};
      // Two hex digits make one byte: i = 1 takes characters 2 and 3, and i = 31 takes the last
      // two of the 64.
      for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
      digests[name] = d;
    }
    return digests;
  }

  // The manifest of files signed with private_key.
  std::string signed_manifest(const package_files& files, const std::string& private_key) {
    const std::string manifest = manifest_for(files);
    // The signature is made over the manifest without its signature line, plus the digests of the
    // files. The line is added only afterwards, as it can't cover itself.
    const std::string content = tarv::package::signed_content(manifest, digests_of(files));
    return tarv::package::with_signature(manifest, sign(content, private_key));
  }

  // Unlike package, this takes the manifest as finished text, so a test can pair a signed or
  // altered one with other files.
  kvnd::received_list with_manifest(const std::string& manifest, const package_files& carried) {
    package_files all = {{"manifest", text(manifest)}};
    all.insert(all.end(), carried.begin(), carried.end());
    return received(all);
  }

  std::shared_ptr<const kvnd::application_key> public_key(const std::string& private_key) {
    // Replaces the four characters of \".pem\" with \".pub\".
    return kvnd::application_key::load(private_key.substr(0, private_key.size() - 4) + ".pub");
  }

  scratch_dir keys;
  std::string own_key;
  std::string other_key;
};

TEST_F(signing, the_signed_content_binds_the_manifest_and_every_file) {
  const std::string manifest = "; a comment\r\na,644,/x,00\r\n";
  // Given with b first; the map puts a first, and the signed content follows that order. The
  // digest bytes not listed are zero.
  const std::map<std::string, tarv::package::sha256_digest> digests = {{"b", {1, 2}}, {"a", {3}}};
  std::string expected = "tarv application package signature 1\n" + manifest;
  // After the heading and the manifest, each file adds its name, a zero byte and its 32-byte
  // digest: 1 + 31 bytes for a, 2 + 30 for b. The explicit lengths are needed because a string
  // literal would otherwise end at its first zero byte.
  expected += std::string("a\0", 2) + std::string(1, '\3') + std::string(31, '\0');
  expected += std::string("b\0", 2) + std::string("\1\2", 2) + std::string(30, '\0');
  EXPECT_EQ(tarv::package::signed_content(manifest, digests), expected);

  const std::string signed_text = tarv::package::with_signature(manifest, "QUJD");
  EXPECT_EQ(signed_text, "; signature ed25519 QUJD\n" + manifest);
  // Signing again replaces the existing line instead of adding a second, which verification would
  // refuse.
  EXPECT_EQ(tarv::package::with_signature(signed_text, "REVG"), "; signature ed25519 REVG\n" + manifest) << "re-signed";
  // The signature line is found anywhere in the text, not just at the top, and is removed with its
  // CR LF, so the text around it closes up unchanged.
  const tarv::package::signed_manifest split = tarv::package::split_signature("x\n; signature ed25519 QUJD\r\ny");
  EXPECT_EQ(split.unsigned_text, "x\ny");
  EXPECT_EQ(split.signature, "QUJD");
  EXPECT_EQ(split.signature_lines, 1);
}

TEST_F(signing, verification_with_and_without_a_key) {
  const package_files other_programs = {{"tarvd", text("another daemon")}};
  // Most of the altered manifests below start from this one, the same signature that verifies in
  // the first row.
  const std::string good = signed_manifest(programs, own_key);
  const std::string unsigned_manifest = manifest_for(programs);
  // One byte of a file changed, and the manifest's MD5 with it: only the
  // signature can tell.
  package_files changed = programs;
  // Flips the lowest bit of the first byte, so \"new daemon\" becomes \"oew daemon\".
  changed[0].second[0] ^= 1;
  const std::string changed_manifest =
      tarv::package::with_signature(manifest_for(changed), tarv::package::split_signature(good).signature);
  // A genuine signature by the right key, but made for another package's content.
  const std::string moved = tarv::package::with_signature(
      unsigned_manifest, tarv::package::split_signature(signed_manifest(other_programs, own_key)).signature);
  std::string other_mode = good;
  // Changes the first 755, which is on the tarvd line. The digests still match, so
  // check_application accepts it and only the signature covers the mode.
  other_mode.replace(other_mode.find(",755,"), 5, ",777,");
  struct verification {
    const char* name;
    std::string manifest;
    package_files carried;
    const char* with_key;  // the refusal, or nullptr when it verifies
    kvnd::package_signature without_key;
  };
  const verification cases[] = {
      {"signed", good, programs, nullptr, kvnd::package_signature::not_checked},
      {"unsigned", unsigned_manifest, programs, "Application package refused: not signed",
       kvnd::package_signature::not_signed},
      {"signed by another key", signed_manifest(programs, other_key), programs,
       "Application package refused: signature not valid for APPLICATION-KEY", kvnd::package_signature::not_checked},
      {"one byte of a file changed", changed_manifest, changed,
       "Application package refused: signature not valid for APPLICATION-KEY", kvnd::package_signature::not_checked},
      {"a signature from another package", moved, programs,
       "Application package refused: signature not valid for APPLICATION-KEY", kvnd::package_signature::not_checked},
      {"a mode changed after signing", other_mode, programs,
       "Application package refused: signature not valid for APPLICATION-KEY", kvnd::package_signature::not_checked},
      {"not base64", tarv::package::with_signature(unsigned_manifest, "not base64!"), programs,
       "Application package refused: signature not valid for APPLICATION-KEY", kvnd::package_signature::not_checked},
      {"two signatures", "; signature ed25519 QUJD\n" + good, programs,
       "Application package refused: more than one signature", kvnd::package_signature::not_checked},
  };
  const auto key = public_key(own_key);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto files = with_manifest(c.manifest, c.carried);
    // Outside the try on purpose: each row has to pass the manifest and MD5 checks, so that the
    // refusal can only come from the signature.
    const kvnd::manifest entries = kvnd::check_application(files);
    // Without a key nothing is refused. The result only tells an unsigned manifest from one with a
    // signature that wasn't checked, even where that signature is malformed or doubled.
    EXPECT_EQ(kvnd::check_signature(files, entries, nullptr), c.without_key);
    try {
      EXPECT_EQ(kvnd::check_signature(files, entries, key.get()), kvnd::package_signature::valid);
      // Reached only when verification didn't throw, so a row that expects a refusal fails here.
      EXPECT_EQ(c.with_key, nullptr) << "verified";
    } catch (const std::runtime_error& failure) {
      ASSERT_NE(c.with_key, nullptr) << failure.what();
      EXPECT_STREQ(failure.what(), c.with_key);
    }
  }
}

TEST_F(signing, a_key_that_cannot_be_read_refuses_the_configuration) {
  const std::string not_ed25519 = keys.file("ec.pub");
  // A P-256 key gives a well-formed PEM public key of the wrong kind, which separates the Ed25519
  // message from the PEM one.
  run_program(
      {"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", keys.file("ec.pem")});
  run_program({"openssl", "pkey", "-in", keys.file("ec.pem"), "-pubout", "-out", not_ed25519});
  // A missing file, a file that isn't PEM, a private key in PEM form and a public key of another
  // algorithm. The private key gets the same message as junk, because PEM alone isn't enough: it
  // must be a public key.
  const std::pair<std::string, std::string> cases[] = {
      {keys.file("missing.pub"), "APPLICATION-KEY: cannot read the public key file '" + keys.file("missing.pub") + "'"},
      {keys.write("junk.pub", "junk"), "APPLICATION-KEY: '" + keys.file("junk.pub") + "' holds no PEM public key"},
      {own_key, "APPLICATION-KEY: '" + own_key + "' holds no PEM public key"},
      {not_ed25519, "APPLICATION-KEY: '" + not_ed25519 + "' holds no Ed25519 public key"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    kvnd::parameter_set params;
    params.set("APPLICATION-KEY", 0, path);
    kvnd::upload_manager uploads;
    try {
      // check is called without load, so a bad key file is reported while the configuration is
      // being examined.
      uploads.check({params, true});
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(std::string(failure.what()), message);
    }
  }
  // The counterpart to the refusals: a proper Ed25519 public key passes the same check.
  kvnd::parameter_set params;
  params.set("APPLICATION-KEY", 0, keys.file("own.pub"));
  kvnd::upload_manager uploads;
  EXPECT_NO_THROW(uploads.check({params, true}));
}

TEST_F(signing, a_unit_with_a_key_refuses_an_unsigned_package_and_changes_nothing) {
  kvnd::parameter_set params;
  params.set("APPLICATION-ROOT", 0, prefix());
  params.set("APPLICATION-KEY", 0, keys.file("own.pub"));
  kvnd::upload_manager uploads;
  uploads.load({params, true});
  // The manifest and digests are right, so the missing signature is the only reason left to
  // refuse. This test needs no private namespace because the refusal comes before programs are
  // stopped.
  auto files = package(programs, programs);
  EXPECT_EQ(uploads.install(files), "Application package refused: not signed");
  EXPECT_EQ(installed("usr/sbin/tarvd"), "old daemon");
  EXPECT_FALSE(std::filesystem::exists(root.file("usr/sbin/tarvc")));
}

TEST_F(signing, a_unit_with_a_key_installs_a_package_its_key_signed) {
  // This fixture doesn't derive from private_processes, so the guard is repeated here: a
  // successful installation stops programs by name.
  if (!in_private_processes()) GTEST_SKIP() << "needs a private PID namespace (tests/tools/private-processes)";
  kvnd::parameter_set params;
  params.set("APPLICATION-ROOT", 0, prefix());
  params.set("APPLICATION-KEY", 0, keys.file("own.pub"));
  kvnd::upload_manager uploads;
  uploads.load({params, true});
  auto files = with_manifest(signed_manifest(programs, own_key), programs);
  // As without a key, success shows as kvnd::terminate; a refusal would return its text and fail
  // this line.
  EXPECT_THROW(uploads.install(files), kvnd::terminate);
  EXPECT_EQ(installed("usr/sbin/tarvd"), "new daemon");
  EXPECT_EQ(installed("usr/sbin/tarvc"), "new console");
}
