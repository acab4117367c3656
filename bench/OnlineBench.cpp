// Online send benchmark: the upload of one archive to a loopback Apache WebDAV server
// over HTTPS (the service library's whole send: directory check, PUT under a temporary
// name, MOVE, size check, sidecar) beside `curl -T` of the same file to the same
// server: five rounds, the two in turn first, best and median of each.
//   online_bench [ARCHIVE_MB]   (default 1536)
#include "fixtures/ApacheDav.h"
#include "fixtures/InstallationFixture.h"
#include "fixtures/NullProgress.h"
#include "fixtures/Shell.h"
#include "foundation/ModuleEntry.h"
#include "host/inet/ESaveInetFile.h"
#include "host/inet/OnlineSecret.h"
#include "online/ESaveWebSender.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// User and system time of this process (who = RUSAGE_SELF) or of its waited children.
double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    // Whole seconds and microseconds are kept in separate fields, so they are summed apart and
    // joined here.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool WriteArchive(const std::string& path, std::size_t megabytes) {
    std::ofstream out(path, std::ios::binary);
    // The fixed seed gives the same archive content on each run, so that results can be compared.
    std::mt19937_64 random(42);
    // 131,072 words of 8 bytes make 1,048,576 bytes.
    std::vector<std::uint64_t> block(1 << 17);  // 1 MB of incompressible bytes
    for (std::size_t i = 0; i < megabytes && out; ++i) {
        for (std::uint64_t& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    // Flushing before the stream is tested also catches an error in data that was still buffered,
    // such as a full disk.
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1536;
    const std::string missing = zavtest::ApacheDav::Missing();
    if (!missing.empty()) {
        std::fprintf(stderr, "online_bench: %s\n", missing.c_str());
        return 1;
    }
    if (!ZAVSaveRestoreInstance()) return 1;
    zavtest::ApacheDav server;
    if (!server.Start()) {
        std::fprintf(stderr, "online_bench: %s\n", server.Error().c_str());
        return 1;
    }
    Installation::Layout layout = Installation::Layout::Default();
    // The upload address must point to the loopback server before the fixture is built from the
    // layout.
    layout.webURLs[11] = Chaine(server.Url("/dav/bench/").c_str());
    zavtest::InstallationFixture inst(layout);
    ESaveInetConfig account;
    account.AccountId = zavtest::ApacheDav::User();
    account.CaFile = Installation::ToWindows(server.CertificateFile());
    // The tests run from left to right, so the account is written only once the fixture is ready
    // and the password has been sealed for this account.
    if (!inst.Ok() || !OnlineSecret::Seal(zavtest::ApacheDav::Password(), account.AccountId, account.AccountData) ||
        !ESaveInetFile("").Write(account))
        return 1;
    const Chaine archive = inst.Special(21) + "\\bench.zip";
    const std::string posix = inst.Posix(archive);
    if (!WriteArchive(posix, megabytes)) return 1;
    // curl reads the credentials from this file through -K, which keeps them out of its command
    // line and so out of the process list.
    const std::string curlConfig = posix + ".curl";
    std::ofstream(curlConfig) << "user = \"" << zavtest::ApacheDav::User() << ":" << zavtest::ApacheDav::Password()
                              << "\"\n";
    // A WebDAV server refuses a PUT into a collection that does not exist, so the collection is
    // made here, ahead of the timed rounds.
    zavtest::Shell("curl -sS -o /dev/null -K " + zavtest::Quote(curlConfig) + " --cacert " +
                   zavtest::Quote(server.CertificateFile()) + " -X MKCOL " + zavtest::Quote(server.Url("/dav/bench/")));

    double sendCpu = 0, curlCpu = 0;  // the client's processor time, all rounds
    const auto sendOnce = [&](double& seconds) {
        zavtest::NullProgress sink;
        // The sink and the sender are built before the clock starts, so that the time covers Send
        // alone.
        ESaveWebSender sender(ESaveData(archive, "", "", "", "", ESaveData::eSaveTotale, true));
        const auto start = std::chrono::steady_clock::now();
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const bool sent = sender.Send(&sink);
        seconds = Seconds(std::chrono::steady_clock::now() - start);
        sendCpu += CpuSeconds(RUSAGE_SELF) - cpu;
        if (!sent) std::fprintf(stderr, "online_bench: %s\n", sender.GetErrorText().ToUtf8().c_str());
        return sent;
    };
    const auto curlOnce = [&](double& seconds) {
        const auto start = std::chrono::steady_clock::now();
        // The system adds a child's time to this figure once the child has been waited for. The
        // difference between two readings leaves out the children of earlier steps, such as the
        // MKCOL call.
        const double cpu = CpuSeconds(RUSAGE_CHILDREN);
        // The start value counts as a failure if no exit status is stored.
        int status = -1;
        // With -f curl exits with an error when the server answers 400 or above; without it a
        // refused upload would pass as a fast round.
        zavtest::Shell("curl -sS -f -o /dev/null -K " + zavtest::Quote(curlConfig) + " --cacert " +
                           zavtest::Quote(server.CertificateFile()) + " -T " + zavtest::Quote(posix) + " " +
                           zavtest::Quote(server.Url("/dav/bench/curl.zip")),
                       &status);
        seconds = Seconds(std::chrono::steady_clock::now() - start);
        curlCpu += CpuSeconds(RUSAGE_CHILDREN) - cpu;
        return status == 0;
    };
    std::vector<double> sends, curls;
    for (int round = 0; round < 5; ++round) {
        double send = 0, curl = 0;
        // Rounds 1, 3 and 5 as printed begin with the library's send, rounds 2 and 4 with curl, so
        // that neither has the benefit of going second throughout. If the first of a pair fails,
        // the second is skipped and the program ends.
        const bool ok = round % 2 == 0 ? sendOnce(send) && curlOnce(curl) : curlOnce(curl) && sendOnce(send);
        if (!ok) return 1;
        std::printf("round %d: send %.2f s, curl -T %.2f s\n", round + 1, send, curl);
        sends.push_back(send);
        curls.push_back(curl);
    }
    // Sorting puts the best time in front and the median of the five at index 2; a different
    // number of rounds would need another index.
    std::sort(sends.begin(), sends.end());
    std::sort(curls.begin(), curls.end());
    const double mb = static_cast<double>(megabytes);
    std::printf(
        "online send: %zu MB, best %.2f s (%.0f MB/s), median %.2f s (whole send: check, PUT, MOVE, size "
        "check, sidecar)\n",
        megabytes, sends.front(), mb / sends.front(), sends[2]);
    std::printf("curl -T:     %zu MB, best %.2f s (%.0f MB/s), median %.2f s\n", megabytes, curls.front(),
                mb / curls.front(), curls[2]);
    // Best is compared with best and median with median: 11.0 s against 10.0 s prints 1.100, which
    // is no longer below the limit. The limit is just printed, and the exit code stays 0 either
    // way.
    std::printf("ratio send/curl: best %.3f, median %.3f (must stay below 1.10)\n", sends.front() / curls.front(),
                sends[2] / curls[2]);
    // The sums cover five rounds and are divided by 5 for the averages; the ratio can use the sums
    // directly because both have the same number of rounds.
    std::printf("client processor time per send: %.2f s, per curl -T: %.2f s (ratio %.3f)\n", sendCpu / 5, curlCpu / 5,
                sendCpu / curlCpu);
    return 0;
}
