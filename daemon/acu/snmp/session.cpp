#include "daemon/acu/snmp/session.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "daemon/acu/snmp/net_snmp.h"

namespace kvnd::acu::snmp {

namespace {

constexpr long microseconds_per_hundredth = 10000;

// Lets unique_ptr free responses through the loaded library, also when a later check throws.
struct pdu_release {
  void operator()(netsnmp_pdu* pdu) const { net_snmp().snmp_free_pdu(pdu); }
};
using pdu_ptr = std::unique_ptr<netsnmp_pdu, pdu_release>;

// The exception copies the text before it is freed; the library allocates it for the caller.
std::runtime_error library_failure(char* text) {
  std::runtime_error failure(text != nullptr ? text : "");
  std::free(text);
  return failure;
}

// The buffer starts at the library's maximum length and shrinks to the parts actually read. The
// leading dot marks the identifier as absolute.
std::vector<oid> object_id(const std::string& text) {
  std::vector<oid> name(MAX_OID_LEN);
  std::size_t length = name.size();
  const net_snmp_library& lib = net_snmp();
  if (lib.read_objid(("." + text).c_str(), name.data(), &length) == 0) {
    throw std::runtime_error(lib.snmp_api_errstring(SNMPERR_UNKNOWN_OBJID));
  }
  name.resize(length);
  return name;
}

template <std::size_t N>
void copy_key(std::span<const std::uint8_t> key, u_char (&into)[N], std::size_t& length) {
  // Limits the copy to the fixed array in the session settings; length reports the bytes copied.
  length = std::min(key.size(), N);
  std::copy_n(key.begin(), length, into);
}

// The response to request (which the library frees), when it reports success.
pdu_ptr exchange(void* handle, netsnmp_pdu* request) {
  const net_snmp_library& lib = net_snmp();
  netsnmp_pdu* response = nullptr;
  const int status = lib.snmp_sess_synch_response(handle, request, &response);
  pdu_ptr owned(response);
  if (status != STAT_SUCCESS) {
    int system_error = 0, library_error = 0;
    char* text = nullptr;
    lib.snmp_sess_error(handle, &system_error, &library_error, &text);
    throw library_failure(text);
  }
  if (owned->command == SNMP_MSG_REPORT)
    throw std::runtime_error(lib.snmp_api_errstring(lib.snmpv3_get_report_type(response)));
  if (owned->errstat != SNMP_ERR_NOERROR) throw std::runtime_error(lib.snmp_errstring(owned->errstat));
  if (owned->variables == nullptr) throw std::runtime_error("No variable in the response");
  return owned;
}

std::string printable(const netsnmp_variable_list& value) {
  // Copied by length, so bytes of zero inside the string survive.
  if (value.type == ASN_OCTET_STR) return {reinterpret_cast<const char*>(value.val.string), value.val_len};
  char text[1024] = "";
  net_snmp().snprint_value(text, sizeof text, value.name, value.name_length, &value);
  return text;
}

// SNMP marks a missing object in the variable's type while the error status stays at no error, so
// exchange lets it pass.
bool is_exception(const netsnmp_variable_list& value) {
  return value.type == SNMP_NOSUCHOBJECT || value.type == SNMP_NOSUCHINSTANCE || value.type == SNMP_ENDOFMIBVIEW;
}

}  // namespace

session::session(const target& agent, const message_processing& state) {
  const net_snmp_library& lib = net_snmp();
  netsnmp_session settings;
  lib.snmp_sess_init(&settings);
  // peer and name are named locals because settings keeps only pointers into them, which must stay
  // valid until snmp_sess_open returns.
  std::string peer = "udp:" + agent.address + ":" + std::to_string(agent.port);
  std::string name = state.security_name();
  settings.peername = peer.data();
  settings.version = SNMP_VERSION_3;
  settings.retries = agent.retries;
  // The library takes microseconds: the default of 10 hundredths becomes 100000, a tenth of a
  // second.
  settings.timeout = agent.timeout_hundredths * microseconds_per_hundredth;
  settings.securityModel = USM_SEC_MODEL_NUMBER;
  settings.securityName = name.data();
  settings.securityNameLen = name.size();
  settings.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
  settings.securityAuthProto = lib.usmHMACMD5AuthProtocol;
  settings.securityAuthProtoLen = USM_AUTH_PROTO_MD5_LEN;
  settings.securityPrivProto = lib.usmDESPrivProtocol;
  settings.securityPrivProtoLen = USM_PRIV_PROTO_DES_LEN;
  copy_key(state.auth_key(), settings.securityAuthKey, settings.securityAuthKeyLen);
  copy_key(state.priv_key(), settings.securityPrivKey, settings.securityPrivKeyLen);
  handle_ = lib.snmp_sess_open(&settings);
  // Throwing here means the destructor does not run, so a null handle is never closed.
  if (handle_ == nullptr) {
    int system_error = 0, library_error = 0;
    char* text = nullptr;
    lib.snmp_error(&settings, &system_error, &library_error, &text);
    throw library_failure(text);
  }
}

session::~session() { net_snmp().snmp_sess_close(handle_); }

std::string session::get(const std::string& oid_text) {
  // Parsed before the request is created, so a bad identifier throws with no request left to free.
  const std::vector<oid> name = object_id(oid_text);
  const net_snmp_library& lib = net_snmp();
  netsnmp_pdu* request = lib.snmp_pdu_create(SNMP_MSG_GET);
  lib.snmp_add_null_var(request, name.data(), name.size());
  const pdu_ptr response = exchange(handle_, request);
  const netsnmp_variable_list& value = *response->variables;
  if (is_exception(value)) throw std::runtime_error(printable(value));
  return printable(value);
}

void session::set(const std::string& oid_text, const std::string& value) {
  const std::vector<oid> name = object_id(oid_text);
  const net_snmp_library& lib = net_snmp();
  netsnmp_pdu* request = lib.snmp_pdu_create(SNMP_MSG_SET);
  lib.snmp_pdu_add_variable(request, name.data(), name.size(), ASN_OCTET_STR, value.data(), value.size());
  // Only success matters here; the returned response is freed at the end of the statement.
  exchange(handle_, request);
}

}  // namespace kvnd::acu::snmp
