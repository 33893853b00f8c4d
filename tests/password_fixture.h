#pragma once
// Stored passwords as the program writes them. Hashing is slow by design, so
// each password is hashed once per test process and the value reused.
#include "password.h"

#include <QHash>
#include <QString>

namespace tolvaris::testing {

inline QString storedHash(const QString &plain)
{
    static QHash<QString, QString> made;
    auto it = made.constFind(plain);
    if (it == made.constEnd()) it = made.insert(plain, password::hash(plain));
    return *it;
}

} // namespace tolvaris::testing
