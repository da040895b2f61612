#include "core/ssh/ssh_handshake.h"

#include "core/ssh/key_text.h"
#include "core/ssh/session_error.h"

#include <cstring>
#include <libssh/callbacks.h>

namespace otterterm::ssh {

// CBC ciphers and the SHA-1 "ssh-rsa" signature are legacy: they come last, so they are chosen only by
// servers that offer nothing better. Names libssh does not implement (hmac-*-96, hmac-md5) are left out.
const char* const Algorithms::kKeyExchange =
    "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp521,ecdh-sha2-nistp384,"
    "ecdh-sha2-nistp256,diffie-hellman-group-exchange-sha256,diffie-hellman-group14-sha256,"
    "diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1,diffie-hellman-group1-sha1";
const char* const Algorithms::kHostKeys = "ssh-ed25519,rsa-sha2-512,rsa-sha2-256,ecdsa-sha2-nistp521,"
                                          "ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,ssh-rsa";
const char* const Algorithms::kCiphers = "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,"
                                         "aes128-gcm@openssh.com,aes128-ctr,aes256-ctr,aes128-cbc,aes256-cbc";
const char* const Algorithms::kMacs =
    "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha1,hmac-sha2-256,hmac-sha2-512";

namespace {

// libssh logs the negotiated algorithms at debug level; that is the only place that names the
// host key algorithm (e.g. rsa-sha2-512 rather than the key type ssh-rsa).
thread_local std::string* t_negotiated = nullptr;

void logCallback(int, const char*, const char* message, void*) {
    if (!t_negotiated || !message)
        return;
    const char* p = std::strstr(message, "Negotiated ");
    if (p)
        *t_negotiated = p + std::strlen("Negotiated ");
}

std::string secondField(const std::string& csv) {
    const size_t a = csv.find(',');
    if (a == std::string::npos)
        return {};
    const size_t b = csv.find(',', a + 1);
    return csv.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

std::string keyTypeName(ssh_key key) {
    const auto type = ssh_key_type(key);
    const bool ecdsa =
        type == SSH_KEYTYPE_ECDSA_P256 || type == SSH_KEYTYPE_ECDSA_P384 || type == SSH_KEYTYPE_ECDSA_P521;
    const char* name = ecdsa ? ssh_pki_key_ecdsa_name(key) : ssh_key_type_to_char(type);
    return name ? name : "";
}

} // namespace

ssh_session newClientSession(int fd, const std::string& host, int port, const std::string& user) {
    ssh_session session = ssh_new();
    bool no = false;
    int verbosity = SSH_LOG_NOLOG;
    ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    if (!host.empty())
        ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str());
    ssh_options_set(session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session, SSH_OPTIONS_USER, user.c_str());
    ssh_options_set(session, SSH_OPTIONS_FD, &fd);
    ssh_options_set(session, SSH_OPTIONS_KEY_EXCHANGE, Algorithms::kKeyExchange);
    ssh_options_set(session, SSH_OPTIONS_HOSTKEYS, Algorithms::kHostKeys);
    ssh_options_set(session, SSH_OPTIONS_CIPHERS_C_S, Algorithms::kCiphers);
    ssh_options_set(session, SSH_OPTIONS_CIPHERS_S_C, Algorithms::kCiphers);
    ssh_options_set(session, SSH_OPTIONS_HMAC_C_S, Algorithms::kMacs);
    ssh_options_set(session, SSH_OPTIONS_HMAC_S_C, Algorithms::kMacs);
    // Host keys are checked against our own store. libssh would otherwise read OpenSSH's known_hosts
    // files and prefer the key types they list for the host, so a user whose file holds another type
    // would negotiate a key we never stored.
    ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    ssh_set_blocking(session, 1);
    return session;
}

std::optional<HostKeyInfo> exchangeKeys(ssh_session session, std::string& error) {
    std::string negotiated;
    t_negotiated = &negotiated;
    ssh_set_log_callback(logCallback);
    ssh_set_log_level(SSH_LOG_DEBUG);
    const int rc = ssh_connect(session);
    ssh_set_log_level(SSH_LOG_NOLOG);
    t_negotiated = nullptr;
    ssh_key serverKey = nullptr;
    if (rc != SSH_OK || ssh_get_server_publickey(session, &serverKey) != SSH_OK || !serverKey) {
        error = sessionError(session);
        return std::nullopt;
    }
    char* b64 = nullptr;
    ssh_pki_export_pubkey_base64(serverKey, &b64);
    const auto blob = b64 ? decodeBase64(b64) : std::nullopt;
    ssh_string_free_char(b64);
    std::string type = secondField(negotiated);
    if (type.empty())
        type = keyTypeName(serverKey);
    ssh_key_free(serverKey);
    if (!blob) {
        error = "The server's host key could not be read";
        return std::nullopt;
    }
    return HostKeyInfo{QString::fromStdString(type), QString::fromStdString(sha256Fingerprint(*blob))};
}

} // namespace otterterm::ssh
