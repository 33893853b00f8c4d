/*
 * Owns the single connection and keeps the data module pointed at it. close detaches the module
 * before it destroys the connection.
 */
#include "session.h"

namespace tolvaris {

Connection &Session::connection()
{
    if (!conn_) throw DbError(QStringLiteral("数据库连接未打开"));
    return *conn_;
}

void Session::open()
{
    if (conn_) return;
    conn_ = openDatabase(target_);
    dm_.setConnection(conn_.get());
}

void Session::reconnect()
{
    close();
    open();
}

void Session::close()
{
    dm_.setConnection(nullptr);
    conn_.reset();
}

} // namespace tolvaris
