// Our OCB against OpenSSL's AES-128-OCB on the same 500-byte messages, and the per-datagram cost
// of sealing and opening. Prints the ratios after the benchmark table.
#include "core/mosh/instructions.h"
#include "core/mosh/mosh_client_core.h"
#include "core/mosh/ocb.h"
#include "core/mosh/transport.h"
#include "mosh_peer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <openssl/evp.h>
#include <string>

using namespace otterterm::mosh;

namespace {

const Bytes kKey = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                    0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
constexpr std::size_t kMessage = 500;

Bytes nonceFor(std::uint64_t seq) {
    Bytes nonce(12, 0);
    for (int i = 0; i < 8; ++i) {
        nonce[11 - i] = static_cast<std::uint8_t>(seq >> (8 * i));
    }
    return nonce;
}

void BM_OurOcbSealOpen(benchmark::State& state) {
    Ocb ocb(kKey);
    const Bytes message(kMessage, 0x61);
    std::uint64_t seq = 0;
    for (auto _ : state) {
        const Bytes nonce = nonceFor(seq++);
        const Bytes sealed = ocb.encrypt(nonce, message);
        auto opened = ocb.decrypt(nonce, sealed);
        benchmark::DoNotOptimize(opened);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessage));
}

// The anchor: OpenSSL's OCB, one context per direction keyed once, a new nonce per message.
void BM_OpenSslOcbSealOpen(benchmark::State& state) {
    EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(enc, EVP_aes_128_ocb(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(enc, EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr);
    EVP_EncryptInit_ex(enc, nullptr, nullptr, kKey.data(), nullptr);
    EVP_DecryptInit_ex(dec, EVP_aes_128_ocb(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(dec, EVP_CTRL_AEAD_SET_IVLEN, 12, nullptr);
    EVP_DecryptInit_ex(dec, nullptr, nullptr, kKey.data(), nullptr);
    const Bytes message(kMessage, 0x61);
    std::uint64_t seq = 0;
    for (auto _ : state) {
        const Bytes nonce = nonceFor(seq++);
        Bytes sealed(kMessage + 16);
        int len = 0;
        EVP_EncryptInit_ex(enc, nullptr, nullptr, nullptr, nonce.data());
        EVP_EncryptUpdate(enc, sealed.data(), &len, message.data(), kMessage);
        int total = len;
        EVP_EncryptFinal_ex(enc, sealed.data() + total, &len);
        EVP_CIPHER_CTX_ctrl(enc, EVP_CTRL_AEAD_GET_TAG, 16, sealed.data() + kMessage);

        Bytes opened(kMessage);
        EVP_DecryptInit_ex(dec, nullptr, nullptr, nullptr, nonce.data());
        EVP_CIPHER_CTX_ctrl(dec, EVP_CTRL_AEAD_SET_TAG, 16, sealed.data() + kMessage);
        EVP_DecryptUpdate(dec, opened.data(), &len, sealed.data(), kMessage);
        total = len;
        const int ok = EVP_DecryptFinal_ex(dec, opened.data() + total, &len);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(opened);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessage));
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
}

// One keystroke instruction through compression, fragmenting and sealing: what a key press costs.
void BM_EncodeKeystrokeDatagram(benchmark::State& state) {
    MoshPacketCodec codec(kKey);
    MoshFragmenter fragmenter;
    Bytes diff;
    appendDiffEntry(diff, keystrokeEvent(Bytes{'a'}));
    for (auto _ : state) {
        const Bytes instruction = clientInstruction(5, 6, 9, diff);
        for (const Bytes& fragment : fragmenter.fragment(compressInstruction(instruction))) {
            benchmark::DoNotOptimize(codec.encode(1, 2, fragment));
        }
    }
}

// A full 518-byte datagram (480 bytes of fragment data) sealed, as output bursts send them.
void BM_EncodeFullDatagram(benchmark::State& state) {
    MoshPacketCodec codec(kKey);
    const Bytes fragment(490, 0x42);
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec.encode(1, 2, fragment));
    }
}

void BM_DecodeFullDatagram(benchmark::State& state) {
    MoshPacketCodec server(kKey, MoshDirection::ToClient);
    MoshPacketCodec client(kKey);
    std::vector<Bytes> datagrams;
    for (int i = 0; i < 256; ++i) {
        datagrams.push_back(server.encode(1, 2, Bytes(490, static_cast<std::uint8_t>(i))));
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.decode(datagrams[i++ & 255]));
    }
}

// The receiving path of one screenful of output: open, assemble, inflate, walk, deliver.
void BM_ReceiveHostOutputInstruction(benchmark::State& state) {
    test::MoshPeer server(kKey);
    std::string screen;
    for (int row = 0; row < 24; ++row) {
        screen += "\x1b[" + std::to_string(row + 1) + ";1Hdrwxr-xr-x 2 user user 4096 Dec 15 02:00 folder" +
                  std::to_string(row);
    }
    std::vector<std::vector<Bytes>> groups;
    const Bytes diff = test::hostDiff({screen});
    for (int n = 1; n <= 64; ++n) {
        groups.push_back(server.seal(0, n, 0, diff));
    }
    std::size_t delivered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MoshClientCore core(
            kKey, [&](ByteView b) { delivered += b.size(); }, [](const Bytes&) {});
        state.ResumeTiming();
        for (const auto& group : groups) {
            for (const Bytes& d : group) {
                core.receiveDatagram(d);
            }
        }
    }
    state.counters["datagrams/instr"] = static_cast<double>(groups.front().size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * groups.size()));
}

BENCHMARK(BM_OurOcbSealOpen);
BENCHMARK(BM_OpenSslOcbSealOpen);
BENCHMARK(BM_EncodeKeystrokeDatagram);
BENCHMARK(BM_EncodeFullDatagram);
BENCHMARK(BM_DecodeFullDatagram);
BENCHMARK(BM_ReceiveHostOutputInstruction);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            m_nsPerIteration[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double ours = m_nsPerIteration["BM_OurOcbSealOpen"];
        const double anchor = m_nsPerIteration["BM_OpenSslOcbSealOpen"];
        if (ours > 0 && anchor > 0) {
            std::printf(
                "\nOCB seal+open, 500-byte messages: ours / OpenSSL throughput = %.2fx (target >= 0.5x)\n",
                anchor / ours);
        }
        const double encode = m_nsPerIteration["BM_EncodeFullDatagram"];
        const double decode = m_nsPerIteration["BM_DecodeFullDatagram"];
        const double key = m_nsPerIteration["BM_EncodeKeystrokeDatagram"];
        if (anchor > 0) {
            std::printf(
                "Per datagram CPU: keystroke encode %.0f ns (%.2fx the OpenSSL seal+open), full encode "
                "%.0f ns (%.2fx), full decode %.0f ns (%.2fx)\n",
                key, key / anchor, encode, encode / anchor, decode, decode / anchor);
        }
    }

private:
    std::map<std::string, double> m_nsPerIteration;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
