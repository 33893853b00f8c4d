#pragma once
// A unit of work: the writes made while it is open reach the file together
// on commit(), or not at all. It also keeps a journal of what its datasets
// changed in memory (rows appended, replaced or taken away, the current row,
// the state and edit buffer each had when the unit first touched it), so a
// rollback gives them back exactly as they were without a statement of its
// own, and the grids over them follow.
//
//   UnitOfWork w(db);
//   customer.append(); ... w.post(customer);
//   policy.append(); ... w.post(policy);
//   w.commit();
//
// The outermost unit starts by taking the write lock (BEGIN IMMEDIATE on a
// file), so a save that reads and then writes cannot find the database
// locked half-way. A unit opened inside
// another is a savepoint: its commit hands its journal to the outer unit,
// its rollback undoes only its own part.
#include "connection.h"
#include "dataset.h"

#include <QPointer>
#include <vector>

namespace tolvaris {

class UnitOfWork {
public:
    explicit UnitOfWork(Connection &c);
    // Rolls back unless committed.
    ~UnitOfWork();
    UnitOfWork(const UnitOfWork &) = delete;
    UnitOfWork &operator=(const UnitOfWork &) = delete;

    void post(Dataset &ds) { ds.post(); }
    void remove(Dataset &ds) { ds.remove(); }
    // Throws DbError when the commit fails; everything is rolled back then.
    void commit();
    void rollback();
    bool isOpen() const { return open_; }
    Connection &connection() const { return c_; }

private:
    friend class Dataset;
    bool knows(const Dataset *ds) const;
    void note(Dataset::Undo u);
    void end();

    Connection &c_;
    UnitOfWork *outer_;
    QByteArray savepoint_;       // empty for the outermost unit
    size_t updatedMark_ = 0;     // the connection's updated rows when it began
    bool open_ = true;
    std::vector<Dataset::Undo> journal_;
    std::vector<QPointer<Dataset>> touched_;
};

} // namespace tolvaris
