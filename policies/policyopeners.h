#pragma once
// Opening a policy editor by kind, for the windows that list policies (the
// policy list, the query; the settlement list through the opener the main
// window hands it), so that none of them includes an editor. Each editor registers its two openers in one line of
// the table in policyopeners.cpp; a kind without an editor opens nothing.
#include "context.h"
#include "policykind.h"

#include <functional>

class QWidget;

namespace tolvaris {

struct PolicyOpener {
    // EditMode "N", the editor run modally.
    std::function<void(const Context &, QWidget *parent)> openNew;
    // The list's dataset (`rows`, or the kind's shared one when null) has
    // its current row on the policy to change: the opener puts it into edit
    // state, sets EditMode "M", creates the editor on it, loads it and runs
    // it modally. Companion rows (the customer row) are the editor's to find.
    std::function<void(const Context &, QWidget *parent, Dataset *rows)> openModify;
};

class PolicyOpeners {
public:
    static bool has(Kind k);
    // False, and nothing happens, when the kind has no editor.
    static bool openNew(Kind k, const Context &ctx, QWidget *parent);
    static bool openModify(Kind k, const Context &ctx, QWidget *parent, Dataset *rows = nullptr);

    // Puts `opener` in place of the kind's for as long as the object lives
    // (tests, or an editor that is not linked into every program).
    class Override {
    public:
        Override(Kind k, PolicyOpener opener);
        ~Override();
        Override(const Override &) = delete;
        Override &operator=(const Override &) = delete;

    private:
        Kind kind_;
        PolicyOpener previous_;
    };
};

} // namespace tolvaris
