/*
 * Opens a write transaction on a connection, or a numbered savepoint when one is already open, by
 * keeping a depth counter on the connection. Commit and rollback each act once and step that depth
 * back. A transaction left neither committed nor rolled back rolls back when destroyed, and run()
 * repeats a retryable failure once, only at the outermost level.
 */
#include "store/Transaction.h"

#include "store/Connection.h"
#include "store/StoreError.h"

Transaction::Transaction(Connection &connection)
    : m_conn(connection), m_level(connection.m_txDepth) {
    // Depth 0 starts the real transaction. A nested one at depth 1 becomes savepoint sp1, the next
    // sp2, so each level has its own name.
    if (m_level == 0)
        m_conn.exec(QStringLiteral("BEGIN IMMEDIATE"));
    else
        m_conn.exec(QStringLiteral("SAVEPOINT sp%1").arg(m_level));
    ++m_conn.m_txDepth;
}

Transaction::~Transaction() {
    if (!m_done) {
        // A destructor must not throw, above all while an exception is already unwinding the
        // scope, so a failed rollback here is swallowed.
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    if (m_done)
        return;
    if (m_level == 0)
        m_conn.exec(QStringLiteral("COMMIT"));
    else
        m_conn.exec(QStringLiteral("RELEASE sp%1").arg(m_level));
    m_done = true;
    --m_conn.m_txDepth;
    // Cursors that read inside the transaction would keep its read open past it.
    if (m_level == 0)
        m_conn.letGoOfReads();
}

void Transaction::rollback() {
    if (m_done)
        return;
    // Marked done and the depth lowered before the open check, so a closed connection still leaves
    // the counter balanced.
    m_done = true;
    --m_conn.m_txDepth;
    if (!m_conn.isOpen())
        return;
    if (m_level == 0) {
        m_conn.exec(QStringLiteral("ROLLBACK"));
        m_conn.letGoOfReads();
    } else {
        m_conn.exec(QStringLiteral("ROLLBACK TO sp%1").arg(m_level));
        m_conn.exec(QStringLiteral("RELEASE sp%1").arg(m_level));
    }
    // Cursors may hold rows that no longer exist.
    m_conn.touchAll();
}

void Transaction::run(Connection &connection, const std::function<void()> &work) {
    const bool outermost = connection.transactionDepth() == 0;
    for (int attempt = 0;; ++attempt) {
        try {
            Transaction tx(connection);
            work();
            tx.commit();
            return;
        } catch (const StoreError &e) {
            // At most two runs. A nested call rethrows at once, because only the outer transaction
            // can be run again.
            if (!e.canRetry() || !outermost || attempt > 0)
                throw;
        }
    }
}
