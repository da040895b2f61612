#pragma once

#include "core/ssh_session.h"
#include "event_loop_wait.h"
#include "sshd_fixture.h"

#include <memory>

namespace otterterm::test {

// A local sshd that lets one generated Ed25519 key in, for benchmarks that log in many times.
struct KeyedSshd {
    KeyedSshd()
        : server(std::make_unique<SshServer>()) {
        key = generateKey(keys.path(), "bench", "ed25519");
        server->authorizeKey(key.publicKeyLine);
        server->start();
    }

    void login(ssh::SshConnection& conn) const {
        await(conn.connectTcp("127.0.0.1", server->port()));
        await(conn.handshake({QString::fromStdString(server->user()), std::nullopt,
                              QString::fromStdString(key.privateKey), std::nullopt, std::nullopt}));
        await(conn.authenticate());
    }

    // A session with a shell, opened as the app opens one, once it is past connecting.
    SshSession* openSession(SshSessionManager& manager) const {
        ConnectionSpec spec;
        spec.host = "127.0.0.1";
        spec.port = server->port();
        spec.username = QString::fromStdString(server->user());
        spec.privateKeyPem = QString::fromStdString(key.privateKey);
        SshSession* s = manager.open(
            spec, [](QString, int, QString, QString, HostKeyStatus) -> QCoro::Task<bool> { co_return true; },
            false);
        pump([&] { return s->state() != SessionState::connecting; });
        return s;
    }

    std::unique_ptr<SshServer> server;
    TempDir keys;
    KeyPair key;
};

} // namespace otterterm::test
