/*
 * Nests units of work over one connection. The constructor begins a write transaction, or opens a
 * numbered savepoint when a unit or a transaction is already open, and makes itself the
 * connection's current unit. commit() and rollback() hand the connection back through end(). A
 * committed inner unit passes its journal and touched datasets to its outer unit, and only the
 * outermost commit flushes the connection's updated rows. rollback() first rolls back any inner
 * unit still current, then replays its own journal backwards.
 */
#include "unitofwork.h"

#include "engine/driver.h"

#include <algorithm>

namespace tolvaris {

UnitOfWork::UnitOfWork(Connection &c) : c_(c), outer_(c.work_)
{
    if (!outer_ && !c_.inTransaction()) {
        try {
            c_.db_->beginWrite();
        } catch (const DbError &) {
            // A server opens the transaction before it waits for the lock.
            c_.rollbackQuietly({});
            throw;
        }
    } else {
        // The name comes from the nesting depth, e.g. depth 0 gives "tv_sp0". The depth only rises
        // once SAVEPOINT has succeeded, so a failing statement leaves it unchanged.
        savepoint_ = "tv_sp" + QByteArray::number(c_.depth_);
        c_.exec(QString::fromLatin1("SAVEPOINT " + savepoint_), {});
        ++c_.depth_;
    }
    // rollback() trims the connection's updated rows back to this size, dropping those added while
    // this unit was open.
    updatedMark_ = c_.updated_.size();
    c_.work_ = this;
}

UnitOfWork::~UnitOfWork() { rollback(); }

bool UnitOfWork::knows(const Dataset *ds) const
{
    return std::any_of(touched_.begin(), touched_.end(), [ds](const QPointer<Dataset> &p) { return p.data() == ds; });
}

void UnitOfWork::note(Dataset::Undo u)
{
    // Only Position entries record a dataset in touched_, so knows() answers for datasets whose
    // position this unit noted.
    if (u.kind == Dataset::Undo::Position) touched_.push_back(u.ds);
    journal_.push_back(std::move(u));
}

// Leaves the connection to the outer unit (or none).
void UnitOfWork::end()
{
    open_ = false;
    c_.work_ = outer_;
    if (!savepoint_.isEmpty()) --c_.depth_;
}

void UnitOfWork::commit()
{
    if (!open_) return;
    if (c_.work_ != this) throw DbError(QStringLiteral("内层事务尚未结束，无法提交"));
    try {
        if (savepoint_.isEmpty()) c_.db_->commit();
        else c_.exec(QString::fromLatin1("RELEASE " + savepoint_), {});
    } catch (const DbError &) {
        rollback();
        throw;
    }
    end();
    if (outer_) {
        // The inner entries go after the outer ones, so an outer rollback, which replays
        // backwards, undoes them first.
        outer_->journal_.insert(outer_->journal_.end(), std::make_move_iterator(journal_.begin()),
                                std::make_move_iterator(journal_.end()));
        for (const auto &p : touched_)
            if (p && !outer_->knows(p)) outer_->touched_.push_back(p);
    } else {
        journal_.clear();
        c_.flushUpdated();
    }
}

void UnitOfWork::rollback()
{
    if (!open_) return;
    // An inner unit left open is rolled back with this one.
    while (c_.work_ && c_.work_ != this) c_.work_->rollback();
    c_.rollbackQuietly(savepoint_);
    c_.updated_.resize(std::min(c_.updated_.size(), updatedMark_));
    // Nothing the datasets do while they are put back is journaled.
    c_.work_ = nullptr;
    // Each dataset is told undone() once, after every entry has been replayed and end() has made
    // the outer unit current again.
    std::vector<Dataset *> restored;
    for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) {
        Dataset *ds = it->ds.data();
        if (!ds) continue;
        ds->undo(*it);
        if (std::find(restored.begin(), restored.end(), ds) == restored.end()) restored.push_back(ds);
    }
    journal_.clear();
    end();
    for (Dataset *ds : restored) ds->undone();
}

} // namespace tolvaris
