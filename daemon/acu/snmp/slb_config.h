#pragma once
// The SLB antenna controller's configuration string:
//   ADDRESS SPACE SECURITY-NAME SPACE ... "AUTH-PASS-PHRASE" ... "PRIV-PASS-PHRASE"
// The address is the text before the first space, the security name the
// text up to the second; after it, the pass phrases are the texts between
// the first and second, and the third and fourth double quotes. Text
// between these pieces is ignored.

#include <string>

namespace kvnd::acu {

struct slb_config {
  std::string address;
  std::string security_name;
  std::string auth_pass_phrase;
  std::string priv_pass_phrase;
};

// Fails with "Invalid Format!" when the second space or a double quote is
// missing, and with "Invalid IP Address" when the address is not an IPv4
// address in dotted decimal.
slb_config parse_slb_config(const std::string& text);

}  // namespace kvnd::acu
