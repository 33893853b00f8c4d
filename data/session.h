#pragma once
// The program's one connection to its database (the main window's ADOC), a
// file or the office server, together with the data module whose datasets
// use it.
#include "database.h"
#include "datamodule.h"

namespace tolvaris {

class Session {
public:
    explicit Session(QString path) : target_(DbTarget::file(std::move(path))) {}
    explicit Session(DbTarget target) : target_(std::move(target)) {}
    ~Session() { close(); }

    const DbTarget &target() const { return target_; }
    bool isServer() const { return target_.isServer(); }
    // The database file; "" in server mode.
    QString path() const { return target_.isFile() ? target_.location() : QString(); }
    bool isOpen() const { return conn_ != nullptr; }
    Connection &connection();  // throws DbError when closed
    TDataModule1 &dm() { return dm_; }

    // Opens the database (ours, migrated); the datasets get the connection,
    // closed.
    void open();
    // Closes and opens the connection again; every dataset closes.
    void reconnect();
    void close();

private:
    DbTarget target_;
    std::unique_ptr<Connection> conn_;
    TDataModule1 dm_;
};

} // namespace tolvaris
