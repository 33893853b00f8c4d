// The password module: hashes in their encoded form, verification of a hash
// or of a plain value from an older file, and when a value must be rehashed.
#include "password.h"
#include "schema.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace tolvaris;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Hashing is slow by design: each value is made once for the whole suite.
const QString &hashOfSecret()
{
    static const QString h = password::hash(s("Secret1"));
    return h;
}

// A valid hash of "Secret1" made with lower limits than the program uses,
// as an older build with other settings would have stored it.
const QString &weakHashOfSecret()
{
    static const QString h = [] {
        char out[crypto_pwhash_STRBYTES];
        const QByteArray p = QByteArrayLiteral("Secret1");
        if (crypto_pwhash_str(out, p.constData(), p.size(), crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0)
            return QString();
        return QString::fromLatin1(out);
    }();
    return h;
}

} // namespace

TEST(Password, HashIsArgon2idWithTheInteractiveLimitsAndAFreshSalt)
{
    const QString h = hashOfSecret();
    // m in KiB, t passes: libsodium's interactive limits (64 MiB, 2 passes).
    const QRegularExpression encoded(QStringLiteral("^\\$argon2id\\$v=19\\$m=65536,t=2,p=1\\$[A-Za-z0-9+/]{22}\\$[A-Za-z0-9+/]{43}$"));
    EXPECT_TRUE(encoded.match(h).hasMatch()) << h.toStdString();
    EXPECT_FALSE(h.contains(s("Secret1")));
    EXPECT_TRUE(password::isHash(h));
    EXPECT_FALSE(password::needsRehash(h));

    // The column is declared long enough: the dataset cuts text to it.
    ASSERT_NE(findTable(s("admin"))->column(s("pass")), nullptr);
    EXPECT_GE(findTable(s("admin"))->column(s("pass"))->length, h.size());

    const QString again = password::hash(s("Secret1"));
    EXPECT_NE(again, h);
    EXPECT_TRUE(password::verify(s("Secret1"), again));
}

TEST(Password, VerifiesHashesAndPlainValuesOfOlderFiles)
{
    ASSERT_FALSE(weakHashOfSecret().isEmpty());
    const QString garbage = s("$argon2id$v=19$m=65536,t=2,p=1$broken");
    struct Case {
        const char *what;
        QString stored;
        const char *typed;
        bool matches;
        bool isHash;
        bool needsRehash;
    };
    const Case cases[] = {
        {"hash, right", hashOfSecret(), "Secret1", true, true, false},
        {"hash, letter case differs", hashOfSecret(), "secret1", false, true, false},
        {"hash, its own text typed", hashOfSecret(), nullptr, false, true, false},
        {"hash with lower limits", weakHashOfSecret(), "Secret1", true, true, true},
        {"plain, right", s("Secret1"), "Secret1", true, false, true},
        {"plain, letter case differs", s("Secret1"), "secret1", false, false, true},
        {"plain, a prefix of it", s("Secret1"), "Secret", false, false, true},
        {"plain, longer", s("Secret1"), "Secret1 ", false, false, true},
        {"plain, Chinese", s("密码'1"), "密码'1", true, false, true},
        {"empty stored, something typed", QString(), "x", false, false, true},
        {"empty stored, nothing typed", QString(), "", false, false, true},
        {"plain, nothing typed", s("Secret1"), "", false, false, true},
        {"damaged hash, its own text typed", garbage, nullptr, false, true, true},
        {"damaged hash, its tail typed", garbage, "broken", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString typed = c.typed ? s(c.typed) : c.stored;
        EXPECT_EQ(password::verify(typed, c.stored), c.matches);
        EXPECT_EQ(password::isHash(c.stored), c.isHash);
        EXPECT_EQ(password::needsRehash(c.stored), c.needsRehash);
    }
}
