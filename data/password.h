#pragma once
// Login passwords as admin.pass keeps them: an Argon2id hash in libsodium's
// standard encoded form ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"),
// never the password itself. Files written by earlier versions keep plain
// passwords; those are still accepted until a login replaces them.
#include <QString>

namespace tolvaris::password {

// A new hash of `password` with a fresh random salt, made with the
// interactive limits (about 0.1 s and 64 MiB). Throws std::runtime_error
// when the memory for it cannot be had.
QString hash(const QString &password);

// True when the stored value is a hash (by its algorithm prefix) rather than
// a plain password of an older file. A damaged value with the prefix counts
// as a hash: it matches no password, not even its own text.
bool isHash(const QString &stored);

// True when `typed` is the password that `stored` keeps. A hash is verified;
// any other value is compared exactly, letter case included, in time that
// does not depend on where the two differ. An empty password or an empty
// stored value never matches.
bool verify(const QString &typed, const QString &stored);

// True when the stored value should be replaced by a new hash: a plain
// password, or a hash made with another algorithm or other limits.
bool needsRehash(const QString &stored);

} // namespace tolvaris::password
