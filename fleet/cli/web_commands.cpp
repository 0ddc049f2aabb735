// web, user, and the web page's settings.

#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "fleet/cli/commands.h"
#include "fleet/web/users.h"
#include "fleet/web/web_server.h"

namespace fleet::cli {

namespace {

// Where the page's files and the coastline are unless the settings say:
// beside the installed program (PREFIX/bin/tarv-fleet finds
// PREFIX/share/tarv-fleet/...), and in the build tree for the program built
// there. Leaflet is where Debian's libjs-leaflet puts it.
web::web_settings default_places() {
  web::web_settings places;
  // These built-in paths are the fallback: they stay in force when the program's own link cannot
  // be read or no installed page is found.
  places.page_dir = TARV_FLEET_PAGE_DIR;
  places.coastline = TARV_FLEET_COASTLINE;
  places.leaflet_dir = "/usr/share/javascript/leaflet";
  places.files_dir = "/var/lib/tarv-fleet/web";
  // With an error_code the filesystem calls report failure through it instead of throwing, so an
  // unreadable link does not stop the command.
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return places;
  // Two steps up from the program reach the prefix: /usr/bin/tarv-fleet gives /usr. The data
  // directory should be relative, since appending an absolute path would replace the prefix.
  const std::filesystem::path data = program.parent_path().parent_path() / TARV_INSTALL_DATADIR / "tarv-fleet";
  // index.html decides for both paths, so the page and the coastline switch to the installed place
  // together.
  if (!std::filesystem::exists(data / "web" / "index.html", failed)) return places;
  places.page_dir = (data / "web").string();
  places.coastline = (data / "coastline-low.txt.xz").string();
  return places;
}

// One line of standard input; on a terminal asked for without echo.
std::string read_password(const std::string& prompt) {
  const bool terminal = ::isatty(STDIN_FILENO) != 0;
  termios before{};
  if (terminal) {
    // The prompt goes to standard error, which keeps it out of redirected output. Piped input gets
    // no prompt.
    std::cerr << prompt << std::flush;
    ::tcgetattr(STDIN_FILENO, &before);
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  // The terminal is restored before the result is checked, because the throw below would otherwise
  // leave the user's shell without echo. The newline replaces the one the user typed unseen.
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    std::cerr << "\n";
  }
  // Only end of input with nothing read fails here. An empty line is a successful read and returns
  // an empty password to the caller.
  if (!got) throw usage_error("no password on standard input");
  // Input with CRLF line ends would otherwise make the carriage return part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string new_password() {
  const std::string password = read_password("Password: ");
  // The terminal test comes first so that piped input is read once: a script supplies a single
  // line, and a second read would take the next line or fail.
  if (::isatty(STDIN_FILENO) != 0 && read_password("The same again: ") != password) {
    throw usage_error("the two passwords differ");
  }
  return password;
}

// Without --role the answer is viewer, for a change of role as well as for a new user.
web::role role_option(const options& given) {
  const std::string text = given.value("role").value_or("viewer");
  const auto r = web::parse_role(text);
  if (!r) throw usage_error("--role is viewer, operator or admin, not \"" + text + "\"");
  return *r;
}

}  // namespace

// Returns nothing when --http is absent, which callers take as no web page wanted. Otherwise the
// defaults are filled in first and each option given replaces one of them, so default_places has
// to run before the rest.
std::optional<web::web_settings> web_settings_of(const options& given) {
  const auto http = given.value("http");
  if (!http) return std::nullopt;
  web::web_settings s = default_places();
  web::parse_listen_address(*http, s);
  s.certificate = given.value("tls-certificate").value_or("");
  s.key = given.value("tls-key").value_or("");
  if (const auto v = given.value("web-root")) s.page_dir = *v;
  if (const auto v = given.value("leaflet")) s.leaflet_dir = *v;
  if (const auto v = given.value("coastline")) s.coastline = *v;
  if (const auto v = given.value("web-files")) s.files_dir = *v;
  if (const auto v = given.value("behind-proxy")) {
    if (*v != "yes" && *v != "no") throw usage_error("--behind-proxy is yes or no, not \"" + *v + "\"");
    s.behind_proxy = *v == "yes";
  }
  // The timing comes from the same options the collector reads, so both work with the same
  // intervals.
  s.timing = collector_settings_of(given).timing;
  return s;
}

int web_command(const context& c) {
  auto settings = web_settings_of(c.given);
  if (!settings) throw usage_error("web needs --http ADDRESS:PORT");
  {
    store s(c.store_location);  // made or brought up to date before the server reads it
  }
  // The server is given the store's location and not an open store; the one opened above has
  // already closed at the end of its block.
  web::web_server server(c.store_location, *settings);
  server.start();
  std::cerr << "tarv-fleet: the web page is at " << server.url() << std::endl;
  while (!interrupted()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The loop looks for an interrupt every 100 ms, so this is reached about a tenth of a second
  // after one at the latest.
  server.stop();
  return exit_done;
}

// The list action takes no further word and the others take exactly one name. The number of words
// is checked before the action, so an unknown action without a name is told to add one first.
int user_command(const context& c) {
  const auto& words = c.given.words;
  if (words.empty()) throw usage_error("user add|password|role|remove|list");
  const std::string& action = words[0];
  store s(c.store_location);
  web::user_store users(s);
  if (action == "list") {
    if (words.size() != 1) throw usage_error("user list");
    if (c.json) {
      // Made an array explicitly, so that having no users prints [] and not null.
      nlohmann::json listed = nlohmann::json::array();
      for (const auto& u : users.users()) {
        listed.push_back({{"name", u.name}, {"role", web::role_name(u.level)}, {"created", utc_text(u.created)}});
      }
      std::cout << listed.dump() << "\n";
      return exit_done;
    }
    for (const auto& u : users.users()) {
      std::cout << std::left << std::setw(24) << u.name << std::setw(10) << web::role_name(u.level)
                << utc_text(u.created) << "\n";
    }
    return exit_done;
  }
  if (words.size() != 2) throw usage_error("user " + action + " NAME");
  const std::string& name = words[1];
  if (action == "add") {
    // The role is read before the password is asked for, so a wrong --role fails before anyone
    // types.
    const web::role level = role_option(c.given);
    users.add(name, level, new_password(), static_cast<std::int64_t>(std::time(nullptr)));
    std::cout << "added " << name << " (" << web::role_name(level) << ")\n";
  } else if (action == "password") {
    users.set_password(name, new_password());
    std::cout << "changed the password of " << name << "; their sessions ended\n";
  } else if (action == "role") {
    users.set_role(name, role_option(c.given));
    std::cout << name << " is " << web::role_name(role_option(c.given)) << "; their sessions ended\n";
  } else if (action == "remove") {
    // A missing user is not a mistake in the command's form, so this throws invalid_argument and
    // not usage_error.
    if (!users.remove(name)) throw std::invalid_argument("no user named " + name);
    std::cout << "removed " << name << "\n";
  } else {
    throw usage_error("user add|password|role|remove|list");
  }
  return exit_done;
}

}  // namespace fleet::cli
