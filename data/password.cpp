#include "password.h"

#include <QByteArray>
#include <array>
#include <sodium.h>
#include <stdexcept>

namespace tolvaris::password {

namespace {

// The interactive limits keep one login well under a third of a second on
// an office PC while making every guess as costly.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

const QLatin1String kArgon2idPrefix(crypto_pwhash_argon2id_STRPREFIX);
const QLatin1String kArgon2iPrefix(crypto_pwhash_argon2i_STRPREFIX);

using Encoded = std::array<char, crypto_pwhash_STRBYTES>;

void requireSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("无法初始化密码模块（libsodium）");
}

// A UTF-8 copy of a password, wiped when it goes.
class Secret {
public:
    explicit Secret(const QString &s) : bytes_(s.toUtf8()) {}
    ~Secret()
    {
        if (!bytes_.isEmpty()) sodium_memzero(bytes_.data(), size_t(bytes_.size()));
    }
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;
    const char *data() const { return bytes_.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(bytes_.size()); }

private:
    QByteArray bytes_;
};

// The stored hash in the fixed, NUL-padded buffer libsodium reads; false when
// it is too long to be one.
bool toEncoded(const QString &stored, Encoded &out)
{
    const QByteArray b = stored.toUtf8();
    out.fill('\0');
    if (b.size() >= qsizetype(out.size())) return false;
    std::copy(b.cbegin(), b.cend(), out.begin());
    return true;
}

// Exact equality of two texts without an early exit: both are reduced to
// fixed-size digests, and those are compared in constant time.
bool samePlain(const Secret &a, const Secret &b)
{
    std::array<unsigned char, crypto_generichash_BYTES> da{}, db{};
    crypto_generichash(da.data(), da.size(), reinterpret_cast<const unsigned char *>(a.data()), a.size(), nullptr, 0);
    crypto_generichash(db.data(), db.size(), reinterpret_cast<const unsigned char *>(b.data()), b.size(), nullptr, 0);
    return sodium_memcmp(da.data(), db.data(), da.size()) == 0;
}

} // namespace

QString hash(const QString &password)
{
    requireSodium();
    const Secret p(password);
    Encoded out{};
    if (crypto_pwhash_str(out.data(), p.data(), p.size(), kOpsLimit, kMemLimit) != 0)
        throw std::runtime_error("无法计算密码的散列值：内存不足");
    return QString::fromLatin1(out.data());
}

bool isHash(const QString &stored)
{
    return stored.startsWith(kArgon2idPrefix) || stored.startsWith(kArgon2iPrefix);
}

bool verify(const QString &typed, const QString &stored)
{
    if (typed.isEmpty() || stored.isEmpty()) return false;
    requireSodium();
    const Secret t(typed);
    if (isHash(stored)) {
        Encoded e;
        return toEncoded(stored, e) && crypto_pwhash_str_verify(e.data(), t.data(), t.size()) == 0;
    }
    return samePlain(t, Secret(stored));
}

bool needsRehash(const QString &stored)
{
    if (!stored.startsWith(kArgon2idPrefix)) return true;
    requireSodium();
    Encoded e;
    return !toEncoded(stored, e) || crypto_pwhash_str_needs_rehash(e.data(), kOpsLimit, kMemLimit) != 0;
}

} // namespace tolvaris::password
