// The online-backup account's secret, as the settings file keeps it: sealed with
// AES-256-GCM under a key of the user (ROOT/Utilisateurs/<user>/SauvegardeInternet.cle,
// 32 random bytes, mode 0600), bound to the login. The settings file lies in the
// configuration that a complete backup archives; the key lies outside it, so an archive
// (or a copy of the settings) does not carry a usable secret.
//
// Sealed text: "zav-secret-1:" followed by base64 of nonce (12 bytes), cipher text and
// tag (16 bytes).
#pragma once

#include "runtime/Chaine.h"

#include <string>

namespace OnlineSecret {

// The longest secret that fits the settings' account data once sealed.
constexpr std::size_t kMaxSecretLength = 140;

// Seals secret (UTF-8) for login; creates the user's key on first use. False when the
// key cannot be made or read, or the secret is too long.
bool Seal(const std::string& secret, const Chaine& login, Chaine& sealed);

enum Result { kOpened, kPlain, kFailed };
// kOpened: stored was sealed and opens with this user's key for login. kPlain: stored
// is not sealed (a settings file written by hand) and is the secret itself. kFailed:
// sealed but it does not open here (another user, another login, a changed key).
Result Open(const Chaine& stored, const Chaine& login, std::string& secret);

bool IsSealed(const Chaine& stored);

// Makes the process non-dumpable (no core file, no ptrace by other processes of the
// user) from now on: a secret it holds in memory never lands in a core dump. Seal and
// Open call it; so does whatever else reads a secret (a password file).
void KeepOutOfCoreDumps();

}  // namespace OnlineSecret
