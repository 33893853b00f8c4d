/*
 * Keeps one process-wide table holding a pair of openers for each policy kind, filled on first use
 * with the motor, marine and non-motor editors. The static members look up the kind's entry and
 * call it. An Override swaps an entry for its own lifetime and puts the previous one back in its
 * destructor.
 */
#include "policyopeners.h"

#include "frmchexianbaodan.h"
#include "frmshuixianbaodan.h"
#include "frmgedaibaodan.h"

#include <array>

namespace tolvaris {

namespace {

std::array<PolicyOpener, 3> builtIn()
{
    std::array<PolicyOpener, 3> o;
    // One line per editor.
    o[size_t(Kind::Motor)] = {openMotorPolicyNew, openMotorPolicyModify};
    o[size_t(Kind::Marine)] = {openMarinePolicyNew, openMarinePolicyModify};
    o[size_t(Kind::NonMotor)] = {openNonMotorPolicyNew, openNonMotorPolicyModify};
    return o;
}

std::array<PolicyOpener, 3> &openers()
{
    // A function-local static is built on the first call, so the openers and every Override share
    // this one table.
    static std::array<PolicyOpener, 3> o = builtIn();
    return o;
}

PolicyOpener &openerOf(Kind k) { return openers()[size_t(k)]; }

} // namespace

bool PolicyOpeners::has(Kind k) { return bool(openerOf(k).openNew); }

bool PolicyOpeners::openNew(Kind k, const Context &ctx, QWidget *parent)
{
    const auto open = openerOf(k).openNew;  // a copy: the editor may replace the table's entry
    if (!open) return false;
    open(ctx, parent);
    return true;
}

bool PolicyOpeners::openModify(Kind k, const Context &ctx, QWidget *parent, Dataset *rows)
{
    const auto open = openerOf(k).openModify;
    if (!open) return false;
    open(ctx, parent, rows);
    return true;
}

// previous_ copies the entry before it is replaced. Overrides nested on the same kind restore
// correctly only when they are destroyed in reverse order.
PolicyOpeners::Override::Override(Kind k, PolicyOpener opener) : kind_(k), previous_(openerOf(k))
{
    openerOf(k) = std::move(opener);
}

PolicyOpeners::Override::~Override() { openerOf(kind_) = std::move(previous_); }

} // namespace tolvaris
