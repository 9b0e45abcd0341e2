#pragma once

#include <functional>

class Connection;

// One user action that writes more than one record runs inside one Transaction: leaving the
// scope without commit() rolls every change back. Nested transactions become savepoints.
class Transaction {
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();

    // Runs a command that writes several records in one transaction, committed when `work`
    // returns. When the server finds that a simultaneous transaction of another computer
    // conflicts with it (StoreError::Conflict), it is rolled back and run once more; inside
    // another transaction it is that one that must be run again, and the error goes up.
    static void run(Connection &connection, const std::function<void()> &work);

private:
    Connection &m_conn;
    int m_level;
    bool m_done = false;
};
