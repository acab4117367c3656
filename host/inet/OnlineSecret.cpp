#include "host/inet/OnlineSecret.h"

#include "host/installation/Installation.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace OnlineSecret {

namespace {

constexpr const char kPrefix[] = "zav-secret-1:";
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
using Key = std::array<unsigned char, kKeySize>;

struct KeyWiper {
    Key& key;
    ~KeyWiper() { OPENSSL_cleanse(key.data(), key.size()); }
};

std::string KeyPath() {
    const Installation* inst = Installation::Current();
    return inst ? inst->UserDirectory() + "/SauvegardeInternet.cle" : std::string();
}

bool ReadKey(const std::string& path, Key& key) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);   // never waits on a FIFO
    if (fd < 0) return false;
    struct stat st{};
    std::size_t got = 0;
    // Only a key of this user that nobody else can read is used.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    while (ok && got < key.size()) {
        const ssize_t n = read(fd, key.data() + got, key.size() - got);
        if (n <= 0) ok = false;
        else got += static_cast<std::size_t>(n);
    }
    close(fd);
    return ok;
}

bool CreateKey(const std::string& path, Key& key) {
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return false;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno == EEXIST && ReadKey(path, key);   // made meanwhile by another run
    bool ok = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) unlink(path.c_str());
    return ok;
}

std::string AssociatedData(const Chaine& login) { return "SauvegardeInternet:" + login.ToUtf8(); }

struct CipherDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

std::string Base64(const std::vector<unsigned char>& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

bool FromBase64(const std::string& text, std::vector<unsigned char>& bytes) {
    if (text.empty() || text.size() % 4 != 0) return false;
    bytes.assign(text.size() / 4 * 3, 0);
    const int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return false;
    std::size_t size = static_cast<std::size_t>(n);
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;   // padding decodes as zeros
    bytes.resize(size);
    return true;
}

}  // namespace

bool IsSealed(const Chaine& stored) { return stored.Str().rfind(kPrefix, 0) == 0; }

void KeepOutOfCoreDumps() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

bool Seal(const std::string& secret, const Chaine& login, Chaine& sealed) {
    KeepOutOfCoreDumps();
    if (secret.size() > kMaxSecretLength) return false;
    const std::string path = KeyPath();
    Key key{};
    KeyWiper wiper{key};
    if (path.empty() || (!ReadKey(path, key) && !CreateKey(path, key))) return false;

    std::vector<unsigned char> out(kNonceSize + secret.size() + kTagSize);
    if (RAND_bytes(out.data(), static_cast<int>(kNonceSize)) != 1) return false;
    const std::string aad = AssociatedData(login);
    Cipher cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    int finalLength = 0;
    if (!cipher || EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.data(), out.data()) != 1 ||
        EVP_EncryptUpdate(cipher.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(cipher.get(), out.data() + kNonceSize, &length,
                          reinterpret_cast<const unsigned char*>(secret.data()), static_cast<int>(secret.size())) != 1 ||
        EVP_EncryptFinal_ex(cipher.get(), out.data() + kNonceSize + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            out.data() + kNonceSize + secret.size()) != 1)
        return false;
    sealed = Chaine((kPrefix + Base64(out)).c_str());
    return true;
}

Result Open(const Chaine& stored, const Chaine& login, std::string& secret) {
    KeepOutOfCoreDumps();
    secret.clear();
    if (!IsSealed(stored)) {
        secret = stored.ToUtf8();
        return kPlain;
    }
    std::vector<unsigned char> in;
    if (!FromBase64(stored.Str().substr(sizeof kPrefix - 1), in) || in.size() < kNonceSize + kTagSize) return kFailed;
    const std::string path = KeyPath();
    Key key{};
    KeyWiper wiper{key};
    if (path.empty() || !ReadKey(path, key)) return kFailed;

    const std::size_t size = in.size() - kNonceSize - kTagSize;
    std::string clear(size, '\0');
    const std::string aad = AssociatedData(login);
    Cipher cipher(EVP_CIPHER_CTX_new());
    int length = 0;
    const bool ok =
        cipher && EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.data(), in.data()) == 1 &&
        EVP_DecryptUpdate(cipher.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_DecryptUpdate(cipher.get(), reinterpret_cast<unsigned char*>(clear.data()), &length,
                          in.data() + kNonceSize, static_cast<int>(size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            in.data() + kNonceSize + size) == 1 &&
        EVP_DecryptFinal_ex(cipher.get(), reinterpret_cast<unsigned char*>(clear.data()) + length, &length) == 1;
    if (!ok) {
        OPENSSL_cleanse(clear.data(), clear.size());
        return kFailed;
    }
    secret.swap(clear);
    return kOpened;
}

}  // namespace OnlineSecret
